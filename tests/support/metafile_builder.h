#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Metafiles written record by record for tests: each record's fields are
// given in the order the file stores them, so a test shows the bytes that
// matter.

using Bytes = std::vector<std::uint8_t>;

// Little-endian fields, in order.
class Fields {
 public:
  Fields& u8(std::uint8_t value) {
    m_bytes.push_back(value);
    return *this;
  }
  Fields& u16(std::uint32_t value) {
    u8(static_cast<std::uint8_t>(value));
    return u8(static_cast<std::uint8_t>(value >> 8));
  }
  Fields& i16(std::int32_t value) { return u16(static_cast<std::uint32_t>(value)); }
  Fields& u32(std::uint32_t value) {
    u16(value);
    return u16(value >> 16);
  }
  Fields& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
  Fields& f32(float value) { return u32(std::bit_cast<std::uint32_t>(value)); }
  Fields& i32s(std::initializer_list<std::int32_t> values) {
    for (std::int32_t value : values) i32(value);
    return *this;
  }
  Fields& i16s(std::initializer_list<std::int32_t> values) {
    for (std::int32_t value : values) i16(value);
    return *this;
  }
  Fields& bytes(std::span<const std::uint8_t> values) {
    m_bytes.insert(m_bytes.end(), values.begin(), values.end());
    return *this;
  }
  Fields& text(const std::string& value) {
    m_bytes.insert(m_bytes.end(), value.begin(), value.end());
    return *this;
  }
  Fields& wide(const std::u16string& value) {
    for (char16_t unit : value) u16(unit);
    return *this;
  }
  // Zero bytes up to a multiple of `step`.
  Fields& pad(std::size_t step) {
    m_bytes.resize((m_bytes.size() + step - 1) / step * step, 0);
    return *this;
  }
  std::size_t size() const { return m_bytes.size(); }
  const Bytes& data() const { return m_bytes; }

 private:
  Bytes m_bytes;
};

// An enhanced metafile record: type, size in bytes, fields padded to 4.
inline Bytes emfRecord(std::uint32_t type, Fields fields = {}) {
  fields.pad(4);
  Fields record;
  record.u32(type).u32(static_cast<std::uint32_t>(8 + fields.size())).bytes(fields.data());
  return record.data();
}

// A record that claims `size` bytes, whatever it holds: zeros up to that
// size, or its type and size alone where that is less.
inline Bytes emfRecordClaiming(std::uint32_t type, std::uint32_t size) {
  Bytes out = Fields().u32(type).u32(size).data();
  out.resize(std::max<std::size_t>(size, out.size()), 0);
  return out;
}

// An enhanced metafile whose reference device has 96 pixels per inch and
// whose frame is `width` x `height` of those pixels, so that, played at that
// size, logical units in the text mapping mode are picture pixels.
struct EmfFile {
  int width = 96;
  int height = 96;
  std::uint32_t handles = 16;
  std::vector<Bytes> records;
  bool withEnd = true;
  // Left, top, right, bottom in 0.01 mm, where the frame is not the one
  // `width` and `height` give.
  std::optional<std::array<std::int32_t, 4>> frame;
  std::uint32_t signature = 0x464D4520;
  // What the header record claims; it holds at least its 88 bytes.
  std::uint32_t headerSize = 88;

  Bytes bytes() const {
    Fields header;
    header.i32s({0, 0, width - 1, height - 1});  // bounds, pixels
    const std::array<std::int32_t, 4> frameFields =
        frame.value_or(std::array<std::int32_t, 4>{0, 0, width * 2540 / 96, height * 2540 / 96});
    for (std::int32_t side : frameFields) header.i32(side);
    header.u32(signature).u32(0x10000).u32(0).u32(0);  // signature, version, sizes
    header.u16(handles).u16(0).u32(0).u32(0).u32(0);   // handles, description, palette
    header.i32s({960, 960, 254, 254});                 // device: pixels, millimetres
    Bytes out = Fields().u32(1).u32(headerSize).bytes(header.data()).data();
    out.resize(std::max<std::size_t>(headerSize, out.size()), 0);
    for (const Bytes& record : records) out.insert(out.end(), record.begin(), record.end());
    if (withEnd) {
      const Bytes end = emfRecord(14, Fields().u32(0).u32(16).u32(20));
      out.insert(out.end(), end.begin(), end.end());
    }
    return out;
  }
};

// A Windows metafile record: size in 16-bit words, function, fields padded
// to 2.
inline Bytes wmfRecord(std::uint16_t function, Fields fields = {}) {
  fields.pad(2);
  Fields record;
  record.u32(static_cast<std::uint32_t>(3 + fields.size() / 2)).u16(function).bytes(fields.data());
  return record.data();
}

// A record that claims `words` 16-bit words, whatever it holds: its
// parameters, then zeros up to that size.
inline Bytes wmfRecordClaiming(std::uint32_t words, std::uint16_t function,
                               std::initializer_list<std::int32_t> parameters = {}) {
  Bytes out = Fields().u32(words).u16(function).i16s(parameters).data();
  out.resize(std::max<std::size_t>(2 * std::size_t{words}, out.size()), 0);
  return out;
}

// A Windows metafile, with or without the placeable header and its box.
struct WmfFile {
  bool placeable = false;
  std::int16_t box[4] = {0, 0, 96, 96};  // left, top, right, bottom
  std::uint16_t unitsPerInch = 96;
  std::uint16_t objects = 8;
  std::vector<Bytes> records;
  bool withEnd = true;
  std::uint16_t headerWords = 9;
  std::uint16_t version = 0x0300;

  Bytes bytes() const {
    Fields out;
    if (placeable) {
      out.u32(0x9AC6CDD7).u16(0);
      for (std::int16_t side : box) out.i16(side);
      out.u16(unitsPerInch).u32(0).u16(0);  // reserved, checksum (not checked)
    }
    out.u16(1).u16(headerWords).u16(version).u32(0).u16(objects).u32(0).u16(0);
    for (const Bytes& record : records) out.bytes(record);
    if (withEnd) out.bytes(wmfRecord(0));
    return out.data();
  }
};

// A packed device-independent bitmap: BITMAPINFOHEADER, colour table, rows
// (each padded to 4 bytes by the caller).
inline Bytes packedDib(std::int32_t width, std::int32_t height, std::uint16_t depth,
                       std::initializer_list<std::uint32_t> colorTable, const Bytes& rows) {
  Fields dib;
  dib.u32(40).i32(width).i32(height).u16(1).u16(depth).u32(0).u32(
      static_cast<std::uint32_t>(rows.size()));
  dib.i32(0).i32(0).u32(static_cast<std::uint32_t>(colorTable.size())).u32(0);
  for (std::uint32_t entry : colorTable) dib.u32(entry);  // 0x00RRGGBB as bytes B, G, R, 0
  dib.bytes(rows);
  return dib.data();
}
