// Writes small seed files for the fuzzing harnesses, one folder per format:
// every BMP header kind, depth and encoding, icons with BMP- and PNG-coded
// images, PNG files of every colour type, enhanced and Windows metafiles,
// and edit-field texts. The fuzzer starts from these (and from the public
// BMP suite where it lies) and mutates them.
//   fuzz_seed_maker FOLDER
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/bmp_builder.h"
#include "tests/support/hostile_metafiles.h"
#include "tests/support/png_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr TColor kRed = rgbColor(0xFF, 0, 0);
constexpr TColor kGreen = rgbColor(0, 0xFF, 0);
constexpr TColor kBlue = rgbColor(0, 0, 0xFF);

void put16(Bytes& out, std::uint32_t value) { BmpBuilder::put16(out, value); }
void put32(Bytes& out, std::uint32_t value) { BmpBuilder::put32(out, value); }

void write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A 5 x 3 picture at `depth`, each row a different pattern of stored values.
BmpBuilder plain(std::uint16_t depth, std::uint32_t headerSize = 40) {
  BmpBuilder file;
  file.headerSize = headerSize;
  file.width = 5;
  file.height = 3;
  file.bitsPerPixel = depth;
  if (depth <= 8) file.colorTable = {clWhite, kRed, kGreen, kBlue};
  file.pixels = paddedRows(3, [depth](int y) {
    Bytes row((5 * depth + 7) / 8);
    for (std::size_t at = 0; at < row.size(); ++at)
      row[at] = static_cast<std::uint8_t>(0x11 * (y + 1) + at);
    return row;
  });
  return file;
}

void writeBmpSeeds(const std::filesystem::path& folder) {
  for (std::uint16_t depth : {1, 4, 8, 16, 24, 32}) {
    write(folder / ("plain-" + std::to_string(depth) + ".bmp"), plain(depth).bytes());
  }
  for (std::uint32_t headerSize : {12u, 16u, 52u, 56u, 64u, 108u, 124u}) {
    BmpBuilder file = plain(8, headerSize);
    // Without a colours-used field the table is the depth's whole one.
    if (headerSize <= 16) file.colorTable.resize(256, clBlack);
    write(folder / ("header-" + std::to_string(headerSize) + ".bmp"), file.bytes());
  }
  BmpBuilder topDown = plain(24);
  topDown.height = -3;
  write(folder / "top-down.bmp", topDown.bytes());

  BmpBuilder masks16 = plain(16);
  masks16.compression = 3;
  masks16.masks = kMasks565;
  write(folder / "masks-565.bmp", masks16.bytes());
  BmpBuilder masks16Inside = masks16;
  masks16Inside.headerSize = 124;
  write(folder / "masks-565-v5.bmp", masks16Inside.bytes());
  BmpBuilder masks32 = plain(32);
  masks32.compression = 3;
  masks32.masks = ColorMasks{0xFFE00000, 0x001FFC00, 0x000003FF};
  write(folder / "masks-11-11-10.bmp", masks32.bytes());
  // Alpha bit fields: four masks after a 40-byte header.
  BmpBuilder alpha = plain(32);
  alpha.compression = 6;
  alpha.masks = kMasks888;
  Bytes alphaBytes = alpha.bytes();
  alphaBytes.insert(alphaBytes.begin() + 14 + 40 + 12, {0, 0, 0, 0xFF});
  BmpBuilder::set32(alphaBytes, 10, 14 + 40 + 16);
  write(folder / "alpha-bit-fields.bmp", alphaBytes);

  // Run-length data with every code: runs, literals (odd and padded), end
  // of line, a jump, end of bitmap.
  BmpBuilder rle8 = plain(8);
  rle8.width = 8;
  rle8.height = 4;
  rle8.compression = 1;
  rle8.pixels = {3, 1, 0, 3, 2, 3, 1, 0, 2, 2, 0, 0,  // row 0: run, literal, run; end of line
                 0, 2, 2, 1,                          // 2 right and 1 up, into row 2
                 4, 3, 0, 0,                          // a run; end of line
                 8, 0, 0, 1};                         // row 3; end of bitmap
  write(folder / "rle8.bmp", rle8.bytes());
  BmpBuilder rle4 = rle8;
  rle4.bitsPerPixel = 4;
  rle4.compression = 2;
  rle4.pixels = {5, 0x12, 0, 3, 0x31, 0x20, 0, 0, 0, 2, 3, 1, 2, 0x33, 0, 1};
  write(folder / "rle4.bmp", rle4.bytes());
  BmpBuilder rle24 = plain(24, 64);
  rle24.compression = 4;
  const Bytes run = {5, 0x10, 0x20, 0x30};
  const Bytes literal = {0, 3, 0xAA, 0xBB, 0xCC, 1, 2, 3, 4, 5, 6, 0};  // padded to 16 bits
  rle24.pixels = run;
  rle24.pixels.insert(rle24.pixels.end(), {0, 0});  // end of line
  rle24.pixels.insert(rle24.pixels.end(), literal.begin(), literal.end());
  rle24.pixels.insert(rle24.pixels.end(), {0, 1});  // end of bitmap
  write(folder / "rle24-os2.bmp", rle24.bytes());
  // As real writers overshoot: rows coded out to their padded width, the
  // last row as one run past it; an even 4-bit run one past an odd width.
  BmpBuilder padded = rle8;
  padded.width = 5;
  padded.height = 2;
  padded.pixels = {5, 1, 3, 2, 0, 0, 8, 3, 0, 0, 0, 1};
  write(folder / "rle8-runs-into-padding.bmp", padded.bytes());
  BmpBuilder oddWidth = rle4;
  oddWidth.width = 5;
  oddWidth.height = 2;
  oddWidth.pixels = {4, 0x12, 2, 0x30, 0, 0, 6, 0x23, 0, 1};
  write(folder / "rle4-even-run-past-odd-width.bmp", oddWidth.bytes());
  // Headers and table, and no rows at all.
  BmpBuilder noRows = plain(8);
  noRows.pixels.clear();
  write(folder / "no-rows.bmp", noRows.bytes());
  BmpBuilder noRunLengthData = rle8;
  noRunLengthData.pixels.clear();
  write(folder / "rle8-no-data.bmp", noRunLengthData.bytes());

  BmpBuilder shortFile = plain(24);
  Bytes shortBytes = shortFile.bytes();
  shortBytes.resize(shortBytes.size() - 20);
  write(folder / "short.bmp", shortBytes);
  BmpBuilder gap = plain(8);
  gap.pixels.insert(gap.pixels.begin(), 12, 0xEE);
  gap.pixelOffset = 14 + 40 + 4 * 4 + 12;
  write(folder / "gap-before-rows.bmp", gap.bytes());
  write(folder / "empty.bmp", {});
}

// An icon whose images are given: the directory, then the images in order.
Bytes icon(const std::vector<Bytes>& images) {
  Bytes out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::size_t offset = 6 + 16 * images.size();
  for (const Bytes& image : images) {
    out.insert(out.end(), {16, 16, 0, 0, 1, 0, 32, 0});
    put32(out, static_cast<std::uint32_t>(image.size()));
    put32(out, static_cast<std::uint32_t>(offset));
    offset += image.size();
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

// A BMP-coded icon image: the header's height counts colour and mask rows.
Bytes iconBmpImage(int side, std::uint16_t depth) {
  Bytes out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(side));
  put32(out, static_cast<std::uint32_t>(2 * side));
  put16(out, 1);
  put16(out, depth);
  out.resize(40, 0);
  if (depth <= 8) out.resize(out.size() + 4 * (std::size_t{1} << depth), 0x40);
  const std::size_t colorRow = (static_cast<std::size_t>(side) * depth + 31) / 32 * 4;
  const std::size_t maskRow = (static_cast<std::size_t>(side) + 31) / 32 * 4;
  out.resize(out.size() + (colorRow + maskRow) * side, 0x5A);
  return out;
}

// A PNG-coded icon image of `side` x `side` pixels with rows of every filter,
// compressed as zlib compresses at `level` (0 gives stored blocks) with
// `strategy` (Z_FIXED gives fixed codes).
Bytes iconPngImage(std::uint32_t side, std::uint8_t depth, std::uint8_t colorType, bool interlaced,
                   int level, int strategy = Z_DEFAULT_STRATEGY) {
  PngBuilder png;
  png.width = side;
  png.height = side;
  png.depth = depth;
  png.colorType = colorType;
  png.interlace = interlaced ? 1 : 0;
  const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  // The passes of interlacing (first column and row, steps across and
  // down), or the whole picture as one.
  struct Pass {
    std::uint32_t left, top, stepX, stepY;
  };
  const std::vector<Pass> passes =
      interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                 : std::vector<Pass>{{0, 0, 1, 1}};
  for (const Pass& pass : passes) {
    const std::uint32_t width =
        side > pass.left ? (side - pass.left + pass.stepX - 1) / pass.stepX : 0;
    const std::uint32_t height =
        side > pass.top ? (side - pass.top + pass.stepY - 1) / pass.stepY : 0;
    if (width == 0) continue;
    const std::size_t rowBytes = (width * channels * depth + 7) / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
      png.rows.push_back(static_cast<std::uint8_t>(y % 5));
      for (std::size_t at = 0; at < rowBytes; ++at)
        png.rows.push_back(static_cast<std::uint8_t>(at * 7 + y));
    }
  }
  if (colorType == 3) {
    png.chunksBeforeData = {PngBuilder::chunk("PLTE", {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}),
                            PngBuilder::chunk("tRNS", {0, 0x80})};
  } else if (colorType == 2) {
    png.chunksBeforeData = {PngBuilder::chunk("tRNS", {0, 7, 0, 14, 0, 21})};
  }
  if (level > 0) png.imageData = PngBuilder::compressedStream(png.rows, level, strategy);
  return png.bytes();
}

void writePngSeeds(const std::filesystem::path& folder) {
  write(folder / "rgba-8.png", iconPngImage(48, 8, 6, false, 9));
  write(folder / "gray-16-interlaced-stored.png", iconPngImage(13, 16, 0, true, 0));
  write(folder / "rgb-8-fixed-codes.png", iconPngImage(20, 8, 2, false, 6, Z_FIXED));
  write(folder / "palette-4.png", iconPngImage(32, 4, 3, false, 9));
  write(folder / "gray-alpha-8-interlaced.png", iconPngImage(9, 8, 4, true, 1));
  write(folder / "gray-1.png", iconPngImage(17, 1, 0, false, 9, Z_HUFFMAN_ONLY));
}

void writeIconSeeds(const std::filesystem::path& folder) {
  write(folder / "bmp-4-bits.ico", icon({iconBmpImage(16, 4)}));
  write(folder / "bmp-32-bits.ico", icon({iconBmpImage(8, 32)}));
  write(folder / "png.ico", icon({iconPngImage(48, 8, 6, false, 9)}));
  write(folder / "png-interlaced-gray-16.ico", icon({iconPngImage(13, 16, 0, true, 0)}));
  write(folder / "png-rgb-fixed-codes.ico", icon({iconPngImage(20, 8, 2, false, 6, Z_FIXED)}));
  write(folder / "three-images.ico",
        icon({iconBmpImage(16, 8), iconPngImage(32, 4, 3, false, 9), iconBmpImage(8, 1)}));
}

Bytes emf() {
  Bytes out;
  put32(out, 1);   // EMR_HEADER
  put32(out, 88);  // its size
  // The bounds in pixels, then the frame in 0.01 mm.
  for (std::uint32_t side : {0u, 0u, 99u, 49u, 0u, 0u, 2540u, 1270u}) put32(out, side);
  put32(out, 0x464D4520);  // " EMF"
  put32(out, 0x10000);     // version
  out.resize(88, 0);
  for (std::uint32_t field : {27u, 16u, 10u, 20u}) put32(out, field);      // EMR_MOVETOEX
  for (std::uint32_t field : {54u, 16u, 90u, 40u}) put32(out, field);      // EMR_LINETO
  for (std::uint32_t field : {14u, 20u, 0u, 16u, 20u}) put32(out, field);  // EMR_EOF
  return out;
}

Bytes wmf(bool placeable) {
  Bytes out;
  if (placeable) {
    put32(out, 0x9AC6CDD7);
    put16(out, 0);
    for (std::uint32_t side : {0u, 0u, 1440u, 720u}) put16(out, side);
    put16(out, 1440);
    put32(out, 0);
    put16(out, 0);
  }
  for (std::uint32_t field : {1u, 9u, 0x0300u}) put16(out, field);  // METAHEADER
  out.resize(out.size() + 12, 0);
  put32(out, 5);
  for (std::uint32_t field : {0x020Cu, 200u, 300u}) put16(out, field);  // SetWindowExt
  put32(out, 5);
  for (std::uint32_t field : {0x0214u, 20u, 30u}) put16(out, field);  // MoveTo
  put32(out, 5);
  for (std::uint32_t field : {0x0213u, 150u, 250u}) put16(out, field);  // LineTo
  out.insert(out.end(), {3, 0, 0, 0, 0, 0});
  return out;
}

// Clipping areas of every kind, combined in every region mode, and filled
// figures that cross themselves or have many parts: the shapes that cost
// the painter the most, small enough to mutate quickly.
void writeCostlyMetafileSeeds(const std::filesystem::path& folder) {
  using namespace hostile_metafiles;
  const std::pair<const char*, std::uint32_t> modes[] = {
      {"and", kRgnAnd}, {"or", kRgnOr}, {"xor", kRgnXor}, {"diff", kRgnDiff}, {"copy", kRgnCopy}};
  for (const auto& [name, mode] : modes) {
    write(folder / (std::string("clip-paths-") + name + ".emf"),
          clipPathsThenRectangle(64, 2, 6, mode));
  }
  // The winding rule, a clip region of rectangles (EMR_EXTSELECTCLIPRGN),
  // a clip rectangle, the area moved (EMR_OFFSETCLIPRGN) and saved and
  // restored around a filled polygon that crosses itself.
  EmfFile mixed;
  mixed.width = mixed.height = 64;
  mixed.records.push_back(emfRecord(19, Fields().u32(2)));  // EMR_SETPOLYFILLMODE, winding
  Fields region;
  region.u32(32 + 2 * 16).u32(kRgnXor);
  region.u32(32).u32(1).u32(2).u32(2 * 16).i32s({0, 0, 60, 60});
  region.i32s({4, 4, 40, 40}).i32s({20, 20, 60, 60});
  mixed.records.push_back(emfRecord(75, region));
  for (Bytes& record : curveClipPath(64, 5, kRgnXor, 3)) mixed.records.push_back(std::move(record));
  mixed.records.push_back(emfRecord(30, Fields().i32s({2, 2, 62, 50})));  // EMR_INTERSECTCLIPRECT
  mixed.records.push_back(emfRecord(26, Fields().i32s({3, -2})));         // EMR_OFFSETCLIPRGN
  mixed.records.push_back(emfRecord(33));                                 // EMR_SAVEDC
  for (Bytes& record : curveClipPath(64, 4, kRgnDiff, 4))
    mixed.records.push_back(std::move(record));
  Fields polygon;
  polygon.i32s({0, 0, 64, 64}).u32(12);
  mixed.records.push_back(emfRecord(86, randomPoints(polygon, 64, 12, 5)));  // EMR_POLYGON16
  mixed.records.push_back(emfRecord(34, Fields().i32(-1)));                  // EMR_RESTOREDC
  mixed.records.push_back(emfRecord(43, Fields().i32s({0, 0, 64, 64})));     // EMR_RECTANGLE
  write(folder / "clip-region-path-and-rectangle.emf", mixed.bytes());
  write(folder / "self-crossing-polygon.emf", randomPolygon(64, 40));
  write(folder / "many-part-polypolygon.emf", randomPolyPolygon(64, 30));
}

void writeMetafileSeeds(const std::filesystem::path& folder) {
  write(folder / "enhanced.emf", emf());
  write(folder / "plain.wmf", wmf(false));
  write(folder / "placeable.wmf", wmf(true));
  writeCostlyMetafileSeeds(folder);
}

void writeIntegerTextSeeds(const std::filesystem::path& folder) {
  const char* texts[] = {"3",          " 7",         "-2",          "$10",         "x10",
                         "X10",        "0x10",       "0X10",        "007",         "$FFFFFFFF",
                         "-$80000000", "2147483647", "-2147483648", "2147483648",  "3a",
                         "1.5",        "-",          "$",           "+0x7fffffff", ""};
  int index = 0;
  for (std::string_view text : texts) {
    write(folder / ("text-" + std::to_string(index++)), Bytes(text.begin(), text.end()));
  }
}

// The first choices of a random effect case (the bytes past them are drawn
// from a generator they seed): one for each effect at each depth.
void writeEffectSeeds(const std::filesystem::path& folder) {
  for (std::uint8_t effect = 0; effect < 3; ++effect) {
    for (std::uint8_t depth = 0; depth < 6; ++depth) {
      Bytes choices(64, 0x5A);
      std::fill(choices.begin(), choices.begin() + 16, 0);
      choices[7] = effect;
      choices[15] = depth;
      write(folder / ("effect-" + std::to_string(effect) + "-" + std::to_string(depth)), choices);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seed_maker FOLDER\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::pair<const char*, void (*)(const std::filesystem::path&)> formats[] = {
      {"bmp", writeBmpSeeds},
      {"icon", writeIconSeeds},
      {"png", writePngSeeds},
      {"metafile", writeMetafileSeeds},
      {"integer_text", writeIntegerTextSeeds},
      {"effects", writeEffectSeeds},
  };
  for (const auto& [name, writeSeeds] : formats) {
    std::filesystem::create_directories(root / name);
    writeSeeds(root / name);
  }
  return 0;
}
