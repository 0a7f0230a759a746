/*
 * Builds small EMF and WMF files in memory and checks what the reader makes of them. Sound files
 * go through read(), and the size, kind and kept bytes of the result are compared with a table.
 * Damaged files start from the same two base files, get a change before or after they are turned
 * into bytes, and have to fail with one common message.
 */
#include "picture/metafile_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/load_failure.h"
#include "tests/support/metafile_builder.h"

namespace {

// One inch by half an inch.
EmfFile halfInchHighEmf() {
  EmfFile file;
  // Frame edges are in hundredths of a millimetre: 2540 is 25.4 mm, which gives 96 pixels at 96
  // per inch, and 1270 gives 48.
  file.frame = {0, 0, 2540, 1270};
  return file;
}

// 1440 x 720 at 1440 units per inch, where it has the placeable header.
WmfFile halfInchHighWmf() {
  WmfFile file;
  file.box[2] = 1440;
  file.box[3] = 720;
  file.unitsPerInch = 1440;
  file.objects = 0;
  return file;
}

// This record holds the height before the width, so {200, 300} below is an extent 300 wide and 200
// high.
constexpr std::uint16_t kSetWindowExt = 0x020C;

TMetafile read(const Bytes& bytes) { return readMetafile(std::make_shared<const Bytes>(bytes)); }

TEST(MetafileReaderTest, SizeComesFromTheHeaderAt96PixelsPerInch) {
  EmfFile emf = halfInchHighEmf();
  emf.records = {emfRecordClaiming(27, 16), emfRecordClaiming(70, 8)};
  WmfFile placeable = halfInchHighWmf();
  placeable.placeable = true;
  // The 10 x 10 extent is a decoy: the placeable header decides, with 1440 * 96 / 1440 = 96 and
  // 720 * 96 / 1440 = 48.
  placeable.records = {wmfRecordClaiming(5, kSetWindowExt, {10, 10})};
  WmfFile plain = halfInchHighWmf();
  // The extent is not the first record, so the reader has to step over another one to find it, and
  // the later 30 x 20 extent must not replace it.
  plain.records = {wmfRecordClaiming(4, 0x0103, {8}),
                   wmfRecordClaiming(5, kSetWindowExt, {200, 300}),
                   wmfRecordClaiming(5, kSetWindowExt, {20, 30})};
  const WmfFile plainWithoutExtent = halfInchHighWmf();
  EmfFile offsetFrame;
  // The width is right minus left, 1000 + 1270 = 2270. Cutting off the fraction instead of
  // rounding would give 85.
  offsetFrame.frame = {-1270, 0, 1000, 1270};  // 22.7 mm wide: 85.8 pixels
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
    // The metafile keeps the whole file unchanged, including a placeable header.
    EXPECT_EQ(*metafile.bytes, row.bytes);
  }
}

TEST(MetafileReaderTest, DamagedMetafilesFailWithTheirMessage) {
  // Each call changes a fresh base file, so no case carries over into the next.
  const auto emf = [](auto change) {
    EmfFile file = halfInchHighEmf();
    change(file);
    return file.bytes();
  };
  const auto wmf = [](auto change) {
    WmfFile file = halfInchHighWmf();
    change(file);
    return file.bytes();
  };
  // Works on its own copy of a finished file. Offset 4 of an EMF file holds the header size, which
  // the case below sets to 4000.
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
      {"EMF: record of size 0", emf([](EmfFile& f) { f.records = {emfRecordClaiming(27, 0)}; })},
      {"EMF: record size not a multiple of 4",
       emf([](EmfFile& f) { f.records = {emfRecordClaiming(27, 10)}; })},
      {"EMF: record past the end", emf([](EmfFile& f) {
         Bytes record = emfRecordClaiming(27, 8);
         // Byte 4 is the low byte of the little-endian record size, so the record claims 200 bytes
         // instead of 8.
         record[4] = 200;
         f.records = {record};
       })},
      {"EMF: no end record", emf([](EmfFile& f) { f.withEnd = false; })},
      {"EMF: frame too large to show", emf([](EmfFile& f) {
         // This would be about 75.6 million pixels wide.
         f.frame = {0, 0, 2000000000, 1270};
       })},
      {"WMF: header of 8 words", wmf([](WmfFile& f) { f.headerWords = 8; })},
      {"WMF: unknown version", wmf([](WmfFile& f) { f.version = 0x0200; })},
      {"WMF: record of 0 words",
       wmf([](WmfFile& f) { f.records = {wmfRecordClaiming(0, 0x0103)}; })},
      {"WMF: record past the end", wmf([](WmfFile& f) {
         Bytes record = wmfRecordClaiming(3, 0x0103);
         // A WMF record starts with its size in 16-bit words, so this one claims 198 bytes.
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
      {"EMF: record of 4 bytes", emf([](EmfFile& f) { f.records = {emfRecordClaiming(27, 4)}; })},
      {"EMF: record of 9 bytes", emf([](EmfFile& f) { f.records = {emfRecordClaiming(27, 9)}; })},
      {"EMF: record reaching 4 GiB past itself", emf([](EmfFile& f) {
         Bytes record = emfRecordClaiming(27, 8);
         // The value is a multiple of 4, so alignment alone does not rule it out. Added in 32 bits
         // it steps back 4 bytes: from offset 100 to 96.
         BmpBuilder::set32(record, 4, 0xFFFFFFFC);
         f.records = {record};
       })},
      {"EMF: header size not a multiple of 4", emf([](EmfFile& f) { f.headerSize = 90; })},
      {"EMF: 10000 records and no end record", emf([](EmfFile& f) {
         f.records.assign(10000, emfRecordClaiming(27, 16));
         f.withEnd = false;
       })},
      {"WMF: record of 2 words",
       wmf([](WmfFile& f) { f.records = {wmfRecordClaiming(2, 0x0103)}; })},
      {"WMF: size that doubles past 32 bits to 6 bytes", wmf([](WmfFile& f) {
         Bytes record = wmfRecordClaiming(3, 0x0103);
         // Twice 0x80000003 is 0x100000006, which 32 bits cut to 6, the true size of this 3-word
         // record.
         BmpBuilder::set32(record, 0, 0x80000003);
         f.records = {record};
       })},
      {"WMF: 10000 records and no end record", wmf([](WmfFile& f) {
         f.records.assign(10000, wmfRecordClaiming(3, 0x0103));
         f.withEnd = false;
       })},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The EMF cases are loaded under the .wmf name too.
    EXPECT_EQ(loadFailure(row.bytes, "picture.wmf"), kMetafileNotValid);
  }
}

}  // namespace
