#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// A PNG file made in code. Its image data is by default the decompressed
// rows as given (each row's filter byte, then its samples) in stored, that
// is uncompressed, deflate blocks, so a test shows the bytes of every row;
// `imageData` puts any other zlib stream in their place. Chunks get their
// CRCs; a test that wants one wrong changes the bytes afterwards.
struct PngBuilder {
  using Bytes = std::vector<std::uint8_t>;

  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t depth = 8;
  std::uint8_t colorType = 6;
  std::uint8_t interlace = 0;
  Bytes rows;
  std::optional<Bytes> imageData;
  std::vector<Bytes> chunksBeforeData;  // whole chunks, as chunk() makes them
  std::vector<Bytes> chunksAfterData = {chunk("IEND", {})};

  static void putBigEndian32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(value >> shift));
  }

  static Bytes chunk(std::string_view type, const Bytes& data) {
    Bytes out;
    putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc =
        crc32(crc32(0, nullptr, 0), out.data() + 4, static_cast<uInt>(out.size() - 4));
    putBigEndian32(out, static_cast<std::uint32_t>(crc));
    return out;
  }

  // A zlib stream of stored blocks, at most 65535 bytes each.
  static Bytes storedStream(const Bytes& raw) {
    Bytes out = {0x78, 0x01};
    std::size_t at = 0;
    do {
      const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
      out.push_back(at + length == raw.size() ? 1 : 0);  // the last block, stored
      out.push_back(static_cast<std::uint8_t>(length));
      out.push_back(static_cast<std::uint8_t>(length >> 8));
      out.push_back(static_cast<std::uint8_t>(~length));
      out.push_back(static_cast<std::uint8_t>(~length >> 8));
      out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + length));
      at += length;
    } while (at < raw.size());
    putBigEndian32(out, static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), raw.data(),
                                                           static_cast<uInt>(raw.size()))));
    return out;
  }

  // A zlib stream as zlib's own compressor writes it, at `level` (0 to 9)
  // with `strategy` (Z_DEFAULT_STRATEGY, Z_FIXED ...).
  static Bytes compressedStream(const Bytes& raw, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy);
    Bytes out(deflateBound(&stream, static_cast<uLong>(raw.size())));
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  }

  // Rows of zeros, unfiltered, for a picture of any colour.
  static Bytes blankRows(std::uint32_t width, std::uint32_t height, int bitsPerPixel) {
    return Bytes(
        static_cast<std::size_t>(height) * (1 + (std::size_t{width} * bitsPerPixel + 7) / 8), 0);
  }

  Bytes bytes() const {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBigEndian32(header, width);
    putBigEndian32(header, height);
    header.insert(header.end(), {depth, colorType, 0, 0, interlace});
    const auto append = [&out](const Bytes& bytes) {
      out.insert(out.end(), bytes.begin(), bytes.end());
    };
    append(chunk("IHDR", header));
    for (const Bytes& extra : chunksBeforeData) append(extra);
    append(chunk("IDAT", imageData ? *imageData : storedStream(rows)));
    for (const Bytes& extra : chunksAfterData) append(extra);
    return out;
  }
};
