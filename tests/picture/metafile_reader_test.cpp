#include "picture/metafile_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/load_failure.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
void put16(Bytes& out, std::uint32_t value) { BmpBuilder::put16(out, value); }
void put32(Bytes& out, std::uint32_t value) { BmpBuilder::put32(out, value); }

// An enhanced metafile: the 88-byte header record with its frame in
// 0.01 mm, the records given, and the end record.
struct EmfFile {
  std::int32_t frame[4] = {0, 0, 2540, 1270};  // left, top, right, bottom
  std::uint32_t signature = 0x464D4520;
  std::uint32_t headerSize = 88;
  std::vector<Bytes> records;
  bool withEnd = true;

  Bytes bytes() const {
    Bytes out;
    put32(out, 1);
    put32(out, headerSize);
    for (int side = 0; side < 4; ++side) put32(out, 0);  // bounds
    for (std::int32_t side : frame) put32(out, static_cast<std::uint32_t>(side));
    put32(out, signature);
    put32(out, 0x10000);
    out.resize(std::max<std::size_t>(headerSize, 88), 0);
    for (const Bytes& record : records) out.insert(out.end(), record.begin(), record.end());
    if (withEnd) {
      for (std::uint32_t field : {14u, 20u, 0u, 16u, 20u}) put32(out, field);  // EMR_EOF
    }
    return out;
  }
};

Bytes emfRecord(std::uint32_t type, std::uint32_t size) {
  Bytes out;
  put32(out, type);
  put32(out, size);
  out.resize(std::max<std::size_t>(size, 8), 0);
  return out;
}

// A Windows metafile: optional placeable header, METAHEADER, records, end.
struct WmfFile {
  bool placeable = false;
  std::int16_t box[4] = {0, 0, 1440, 720};  // left, top, right, bottom
  std::uint16_t unitsPerInch = 1440;
  std::uint16_t headerWords = 9;
  std::uint16_t version = 0x0300;
  std::vector<Bytes> records;
  bool withEnd = true;

  Bytes bytes() const {
    Bytes out;
    if (placeable) {
      put32(out, 0x9AC6CDD7);
      put16(out, 0);
      for (std::int16_t side : box) put16(out, static_cast<std::uint16_t>(side));
      put16(out, unitsPerInch);
      put32(out, 0);
      put16(out, 0);  // checksum, not checked
    }
    put16(out, 1);
    put16(out, headerWords);
    put16(out, version);
    out.resize(out.size() + 12, 0);
    for (const Bytes& record : records) out.insert(out.end(), record.begin(), record.end());
    if (withEnd) out.insert(out.end(), {3, 0, 0, 0, 0, 0});
    return out;
  }
};

// A record of `words` 16-bit words with the given parameters.
Bytes wmfRecord(std::uint32_t words, std::uint16_t function,
                std::vector<std::int16_t> parameters = {}) {
  Bytes out;
  put32(out, words);
  put16(out, function);
  for (std::int16_t parameter : parameters) put16(out, static_cast<std::uint16_t>(parameter));
  out.resize(std::max<std::size_t>(2 * std::size_t{words}, out.size()), 0);
  return out;
}

constexpr std::uint16_t kSetWindowExt = 0x020C;

TMetafile read(const Bytes& bytes) { return readMetafile(std::make_shared<const Bytes>(bytes)); }

TEST(MetafileReaderTest, SizeComesFromTheHeaderAt96PixelsPerInch) {
  EmfFile emf;
  emf.records = {emfRecord(27, 16), emfRecord(70, 8)};
  WmfFile placeable;
  placeable.placeable = true;
  placeable.records = {wmfRecord(5, kSetWindowExt, {10, 10})};
  WmfFile plain;
  plain.records = {wmfRecord(4, 0x0103, {8}), wmfRecord(5, kSetWindowExt, {200, 300}),
                   wmfRecord(5, kSetWindowExt, {20, 30})};
  WmfFile plainWithoutExtent;
  EmfFile offsetFrame;
  offsetFrame.frame[0] = -1270;
  offsetFrame.frame[2] = 1000;  // 22.7 mm: 85.8 pixels
  struct Case {
    const char* name;
    Bytes bytes;
    int width, height;
    bool enhanced, isPlaceable;
  };
  const Case cases[] = {
      {"EMF: a frame of 1 x 0.5 inch", emf.bytes(), 96, 48, true, false},
      {"EMF: a frame off the origin, rounded", offsetFrame.bytes(), 86, 48, true, false},
      {"placeable WMF: 1440 x 720 at 1440 per inch", placeable.bytes(), 96, 48, false, true},
      {"plain WMF: the first window extent", plain.bytes(), 300, 200, false, false},
      {"plain WMF without an extent", plainWithoutExtent.bytes(), 0, 0, false, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const TMetafile metafile = read(row.bytes);
    EXPECT_EQ(metafile.width, row.width);
    EXPECT_EQ(metafile.height, row.height);
    EXPECT_EQ(metafile.enhanced, row.enhanced);
    EXPECT_EQ(metafile.placeable, row.isPlaceable);
    EXPECT_EQ(*metafile.bytes, row.bytes);
  }
}

TEST(MetafileReaderTest, DamagedMetafilesFailWithTheirMessage) {
  const auto emf = [](auto change) {
    EmfFile file;
    change(file);
    return file.bytes();
  };
  const auto wmf = [](auto change) {
    WmfFile file;
    change(file);
    return file.bytes();
  };
  const auto patched = [](Bytes bytes, std::size_t at, std::uint32_t value) {
    BmpBuilder::set32(bytes, at, value);
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"a BMP file", BmpBuilder().bytes()},
      {"EMF: header size below 88", emf([](EmfFile& f) { f.headerSize = 84; })},
      {"EMF: header past the end", patched(emf([](EmfFile&) {}), 4, 4000)},
      {"EMF: record of size 0", emf([](EmfFile& f) { f.records = {emfRecord(27, 0)}; })},
      {"EMF: record size not a multiple of 4",
       emf([](EmfFile& f) { f.records = {emfRecord(27, 10)}; })},
      {"EMF: record past the end", emf([](EmfFile& f) {
         Bytes record = emfRecord(27, 8);
         record[4] = 200;
         f.records = {record};
       })},
      {"EMF: no end record", emf([](EmfFile& f) { f.withEnd = false; })},
      {"EMF: frame too large to show", emf([](EmfFile& f) { f.frame[2] = 2000000000; })},
      {"WMF: header of 8 words", wmf([](WmfFile& f) { f.headerWords = 8; })},
      {"WMF: unknown version", wmf([](WmfFile& f) { f.version = 0x0200; })},
      {"WMF: record of 0 words", wmf([](WmfFile& f) { f.records = {wmfRecord(0, 0x0103)}; })},
      {"WMF: record past the end", wmf([](WmfFile& f) {
         Bytes record = wmfRecord(3, 0x0103);
         BmpBuilder::set32(record, 0, 99);
         f.records = {record};
       })},
      {"WMF: no end record", wmf([](WmfFile& f) { f.withEnd = false; })},
      {"placeable WMF: 0 units per inch", wmf([](WmfFile& f) {
         f.placeable = true;
         f.unitsPerInch = 0;
       })},
      {"placeable WMF: cut inside its header", Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0}},

      // Record sizes that are too small, odd, or reach past the end, also
      // where 32-bit arithmetic would wrap them back into the file; and
      // walks that never meet an end record.
      {"EMF: record of 4 bytes", emf([](EmfFile& f) { f.records = {emfRecord(27, 4)}; })},
      {"EMF: record of 9 bytes", emf([](EmfFile& f) { f.records = {emfRecord(27, 9)}; })},
      {"EMF: record reaching 4 GiB past itself", emf([](EmfFile& f) {
         Bytes record = emfRecord(27, 8);
         BmpBuilder::set32(record, 4, 0xFFFFFFFC);
         f.records = {record};
       })},
      {"EMF: header size not a multiple of 4", emf([](EmfFile& f) { f.headerSize = 90; })},
      {"EMF: 10000 records and no end record", emf([](EmfFile& f) {
         f.records.assign(10000, emfRecord(27, 16));
         f.withEnd = false;
       })},
      {"WMF: record of 2 words", wmf([](WmfFile& f) { f.records = {wmfRecord(2, 0x0103)}; })},
      {"WMF: size that doubles past 32 bits to 6 bytes", wmf([](WmfFile& f) {
         Bytes record = wmfRecord(3, 0x0103);
         BmpBuilder::set32(record, 0, 0x80000003);
         f.records = {record};
       })},
      {"WMF: 10000 records and no end record", wmf([](WmfFile& f) {
         f.records.assign(10000, wmfRecord(3, 0x0103));
         f.withEnd = false;
       })},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(loadFailure(row.bytes, "picture.wmf"), kMetafileNotValid);
  }
}

}  // namespace
