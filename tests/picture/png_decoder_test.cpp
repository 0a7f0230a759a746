/*
 * Checks decodePng and checkPng against libpng, against pixels worked out by hand and against
 * damaged files. The first test has libpng write random pictures, reads each back through readPng
 * and expects decodePng to give the same RGBA bytes. The others build small files with PngBuilder,
 * often by changing one thing in the picture that soundPicture returns, so the byte offsets they
 * patch depend on that picture's layout. Where both functions see the same file they must agree on
 * whether it is acceptable, and checkPng also has to account for its work in a byte budget.
 */
#include "picture/png_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "picture/limits.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What libpng writes for a picture of samples (rows of packed samples at
// the file's depth, no filter bytes), with every row given `filter`.
struct LibpngPicture {
  std::uint32_t width;
  std::uint32_t height;
  int depth;
  int colorType;
  bool interlaced;
  std::vector<Bytes> rows;
  std::vector<png_color> palette;
  // Alpha of the first palette entries; it may be shorter than the palette, and PNG treats the
  // entries past its end as opaque.
  Bytes paletteAlpha;
  std::optional<png_color_16> transparentColor;
};

// Sends the picture through libpng's writer and collects the output in memory. libpng reports an
// error by jumping back to the setjmp point, where the writer is freed and an empty vector
// returned; a written file has at least a signature, so the caller can take empty to mean failure.
Bytes writtenByLibpng(const LibpngPicture& picture, int filter) {
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &file,
      [](png_structp writer, png_bytep data, png_size_t size) {
        // libpng takes a plain function pointer, so the lambda can capture nothing and reaches the
        // output vector through the io pointer registered with it.
        auto* out = static_cast<Bytes*>(png_get_io_ptr(writer));
        out->insert(out->end(), data, data + size);
      },
      nullptr);
  png_set_IHDR(png, info, picture.width, picture.height, picture.depth, picture.colorType,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.palette.empty()) {
    png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
  }
  // The tRNS chunk has two forms: a list of alphas for a palette picture, or one colour to be
  // transparent for gray and RGB. The form not in use is passed as null.
  if (!picture.paletteAlpha.empty() || picture.transparentColor) {
    png_color_16 color = picture.transparentColor.value_or(png_color_16{});
    png_set_tRNS(png, info, picture.paletteAlpha.empty() ? nullptr : picture.paletteAlpha.data(),
                 static_cast<int>(picture.paletteAlpha.size()),
                 picture.transparentColor ? &color : nullptr);
  }
  // A mask with a single filter in it makes libpng use that filter instead of choosing one row by
  // row.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
  png_set_check_for_invalid_index(png, 0);  // indexes past the palette are meant
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // The cast only satisfies libpng's parameter type; writing does not change the caller's rows.
  for (const Bytes& row : picture.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  // This call runs the interlace passes itself, so an Adam7 picture is also handed over as full
  // rows.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// Every colour type at every depth it allows, plain and interlaced, with
// each of the five row filters: the pixels are those libpng reads.
TEST(PngDecoderTest, DecodesWhatLibpngWritesAsLibpngReadsIt) {
  struct Kind {
    const char* name;
    int colorType;
    int depth;
    // For a palette picture this adds a list of alphas, for gray and RGB a single transparent
    // colour. The kinds with an alpha channel leave it false, as PNG forbids tRNS there.
    bool transparency;
  };
  const Kind kinds[] = {
      {"gray 1", PNG_COLOR_TYPE_GRAY, 1, false},
      {"gray 2", PNG_COLOR_TYPE_GRAY, 2, true},
      {"gray 4", PNG_COLOR_TYPE_GRAY, 4, false},
      {"gray 8", PNG_COLOR_TYPE_GRAY, 8, true},
      {"gray 16", PNG_COLOR_TYPE_GRAY, 16, true},
      {"rgb 8", PNG_COLOR_TYPE_RGB, 8, true},
      {"rgb 16", PNG_COLOR_TYPE_RGB, 16, true},
      {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false},
      {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, true},
      {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, true},
      {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false},
      {"gray and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
      {"gray and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
      {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
      {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
  };
  // These are libpng's mask bits, not the filter bytes 0 to 4 found in a file, so the trace below
  // prints 8, 16, 32, 64 or 128.
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                         PNG_FILTER_PAETH};
  TempFolder folder;
  // A fixed seed gives the same pictures on each run, so a failure can be repeated. Adding or
  // moving a kind shifts the random bytes of those after it.
  std::mt19937 generator(12);
  for (const Kind& kind : kinds) {
    for (const bool interlaced : {false, true}) {
      // Odd sides: interlacing leaves some passes short and the last byte
      // of a row of small samples partly used.
      LibpngPicture picture{13, 11, kind.depth, kind.colorType, interlaced, {}, {}, {}, {}};
      const int channels = kind.colorType == PNG_COLOR_TYPE_RGB          ? 3
                           : kind.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                           : kind.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                         : 1;
      // Rounds the row's bits up to whole bytes: 13 gray pixels at 1 bit are 13 bits, so (13 + 7)
      // / 8 = 2 bytes, while RGBA at 16 bits takes 13 * 4 * 16 / 8 = 104.
      const std::size_t rowBytes = (picture.width * channels * kind.depth + 7) / 8;
      if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
        // Fewer entries than the depth can index: some pixels fall past it.
        const int entries = (1 << kind.depth) - (kind.depth > 1 ? 1 : 0);
        // At 1 bit both entries are present; 2, 4 and 8 bits get 3, 15 and 255, which leaves the
        // highest index without a colour.
        for (int entry = 0; entry < entries; ++entry) {
          picture.palette.push_back({static_cast<png_byte>(generator()),
                                     static_cast<png_byte>(generator()),
                                     static_cast<png_byte>(generator())});
        }
        // Covers the three entries at depth 2, but only the first three of 15 at depth 4, so the
        // rest there must come out opaque.
        if (kind.transparency) picture.paletteAlpha = {0, 128, 255};
      }
      for (std::uint32_t y = 0; y < picture.height; ++y) {
        Bytes row(rowBytes);
        // The unused low bits of a row's last byte are random too, so a decoder that let them into
        // a pixel would be caught.
        for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(generator());
        picture.rows.push_back(row);
      }
      if (kind.transparency && kind.colorType != PNG_COLOR_TYPE_PALETTE) {
        // The colour of the first pixel, so that it matches somewhere.
        const Bytes& first = picture.rows[0];
        // Reads one channel of the first pixel at the file's own depth, which is how tRNS states a
        // colour. 16-bit samples are big-endian. Below 8 bits the pixel sits in the top bits of
        // the byte: at depth 2, 0b10110001 >> 6 is 2. That branch ignores the index, which is
        // enough because only gray has such depths here.
        const auto sample = [&](int index) -> png_uint_16 {
          if (kind.depth == 16)
            return static_cast<png_uint_16>(first[2 * index] << 8 | first[2 * index + 1]);
          if (kind.depth == 8) return first[index];
          return static_cast<png_uint_16>(first[0] >> (8 - kind.depth));
        };
        // Only gray and RGB kinds get this far, so the else branch below can take three channels
        // for granted.
        png_color_16 color{};
        if (kind.colorType == PNG_COLOR_TYPE_GRAY) {
          color.gray = sample(0);
        } else {
          color.red = sample(0);
          color.green = sample(1);
          color.blue = sample(2);
        }
        picture.transparentColor = color;
      }
      // The samples stay the same through this loop; only the way the rows are stored changes.
      for (const int filter : filters) {
        SCOPED_TRACE(std::string(kind.name) + (interlaced ? ", interlaced" : "") + ", filter " +
                     std::to_string(filter));
        const Bytes file = writtenByLibpng(picture, filter);
        // Stops here if libpng refused the picture, before an empty file could be compared with
        // anything.
        ASSERT_FALSE(file.empty());
        const std::optional<PngImage> expected = readPng(folder.write("picture.png", file));
        ASSERT_TRUE(expected);
        const std::optional<RgbaImage> decoded = decodePng(file);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 13);
        EXPECT_EQ(decoded->height, 11);
        // Compares 13 * 11 * 4 = 572 bytes as a single condition, so a mismatch does not print
        // both vectors.
        EXPECT_TRUE(decoded->pixels == expected->rgba);
      }
    }
  }
}

// A few pixels worked out from the format: 16-bit samples round to 8 bits,
// a palette index past the palette is opaque black, a transparent gray is
// matched at the picture's depth.
TEST(PngDecoderTest, SamplesBecomeEightBitColours) {
  PngBuilder gray16;
  gray16.width = 4;
  gray16.depth = 16;
  gray16.colorType = 0;
  // A filter byte of 0, then four big-endian samples. Each is a multiple of 257, so the 8-bit
  // value is exact: 0x8080 / 257 = 128 and 0x0101 / 257 = 1.
  gray16.rows = {0, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x80, 0x01, 0x01};
  EXPECT_EQ(decodePng(gray16.bytes())->pixels,
            (Bytes{0, 0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255, 1, 1, 1, 255}));

  PngBuilder indexed;
  indexed.width = 3;
  indexed.depth = 2;
  indexed.colorType = 3;
  // Two colours and one alpha: entry 0 gets alpha 7, entry 1 has none listed and is opaque, and
  // index 3 lies past both lists.
  indexed.chunksBeforeData = {PngBuilder::chunk("PLTE", {10, 20, 30, 40, 50, 60}),
                              PngBuilder::chunk("tRNS", {7})};
  indexed.rows = {0, 0b00'01'11'00};  // indexes 0, 1, 3
  EXPECT_EQ(decodePng(indexed.bytes())->pixels,
            (Bytes{10, 20, 30, 7, 40, 50, 60, 255, 0, 0, 0, 255}));

  PngBuilder gray2;
  gray2.width = 4;
  gray2.depth = 2;
  gray2.colorType = 0;
  // Only the low two bits of 0xFFFE count at this depth, and they are 0b10. Comparing all 16 bits
  // would match no pixel.
  gray2.chunksBeforeData = {PngBuilder::chunk("tRNS", {0xFF, 0xFE})};  // gray 2 at 2 bits
  gray2.rows = {0, 0b00'01'10'11};
  // Two-bit levels scale by 255 / 3 = 85, giving 0, 85, 170 and 255. The matching level 2 keeps
  // its gray of 170 and only its alpha becomes 0.
  EXPECT_EQ(decodePng(gray2.bytes())->pixels,
            (Bytes{0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 0, 255, 255, 255, 255}));
}

// A sound picture of 2 x 2 RGBA pixels, in stored blocks: what each damaged
// file below breaks.
PngBuilder soundPicture() {
  PngBuilder png;
  png.width = 2;
  png.height = 2;
  // The second row uses filter 2, Up, which adds the byte above: 1 + 1 = 2, 1 + 2 = 3 and so on to
  // 9. Its filter byte is rows[9], an index the cases below rely on.
  png.rows = {0, 1, 2, 3, 4, 5, 6, 7, 8,  // each row: filter, then 8 bytes
              2, 1, 1, 1, 1, 1, 1, 1, 1};
  return png;
}

// Each case differs from a picture that decodes, so the named damage is what is being tried, and
// both the decoder and the check must refuse it.
TEST(PngDecoderTest, DamagedFilesGiveNoPixels) {
  // Applies the change to a fresh picture each time, so no case inherits another's damage.
  const auto with = [](auto change) {
    PngBuilder png = soundPicture();
    change(png);
    return png.bytes();
  };
  // The undamaged picture has to decode first; otherwise the refusals below would prove nothing.
  ASSERT_EQ(decodePng(soundPicture().bytes())->pixels,
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 6, 7, 8, 9}));

  Bytes badDataCrc = soundPicture().bytes();
  // The offset adds up as 8 bytes of signature, 25 of IHDR chunk, 8 of IDAT length and type, 7 of
  // zlib and stored block headers and 1 filter byte. The compressed data stays well formed, so
  // only the CRC shows the change.
  badDataCrc[8 + 25 + 8 + 7 + 1] ^= 1;  // the first pixel's red
  Bytes badHeaderCrc = soundPicture().bytes();
  // Past the signature come 4 bytes of length, 4 of type and 13 of header data, 21 in all, so this
  // is the first byte of the header's CRC.
  badHeaderCrc[8 + 21] ^= 1;
  Bytes notPng = soundPicture().bytes();
  notPng[1] = 'p';
  const Bytes tooManyPixels = with([](PngBuilder& png) {
    png.width = 1 << 13;
    png.height = 1 << 13;  // 2^26 pixels
  });
  struct Case {
    const char* name;
    Bytes file;
  };
  // In the first case rows[9] is the second row's filter byte, and PNG's filter types end at 4.
  const Case cases[] = {
      {"a row filter of 5", with([](PngBuilder& png) { png.rows[9] = 5; })},
      {"rows that end early", with([](PngBuilder& png) { png.rows.pop_back(); })},
      {"compressed data that is not valid", with([](PngBuilder& png) {
         // A valid zlib header, then a final block whose two type bits are 11, the type deflate
         // reserves.
         png.imageData = Bytes{0x78, 0x01, 0x07};
       })},
      // zlib reads the next block's header as soon as the last row is out.
      {"damaged compressed data right after the last row", with([](PngBuilder& png) {
         // The 18 row bytes come out whole before the bad block header, so this file is refused
         // only if an error found after the last row still counts.
         Bytes stream = PngBuilder::storedStream(png.rows);
         stream.resize(stream.size() - 4);  // no checksum
         stream[2] = 0;                     // not the last block
         stream.push_back(0x07);            // a block of the reserved type
         png.imageData = stream;
       })},
      {"image data whose CRC is wrong", badDataCrc},
      {"a header whose CRC is wrong", badHeaderCrc},
      {"not the PNG signature", notPng},
      {"RGBA at 4 bits", with([](PngBuilder& png) { png.depth = 4; })},
      {"colour type 5", with([](PngBuilder& png) { png.colorType = 5; })},
      {"a width of 0", with([](PngBuilder& png) { png.width = 0; })},
      {"interlace method 2", with([](PngBuilder& png) { png.interlace = 2; })},
      {"more pixels than an image inside a file may have", tooManyPixels},
      {"a palette picture without a palette", with([](PngBuilder& png) {
         png.colorType = 3;
         // Two rows of a filter byte and two 8-bit indexes, the right length for this colour type,
         // so the missing palette is the only thing wrong.
         png.rows = {0, 0, 0, 0, 0, 0};
       })},
      {"a palette of 257 entries", with([](PngBuilder& png) {
         png.colorType = 3;
         // One entry over the 256 that PNG allows; the length is still a multiple of 3, so it is
         // the count that is at fault.
         png.chunksBeforeData = {PngBuilder::chunk("PLTE", Bytes(3 * 257, 0))};
       })},
      {"two palettes", with([](PngBuilder& png) {
         // An RGBA picture may carry one palette as a suggestion, so it takes the second to make
         // the file invalid.
         png.chunksBeforeData = {PngBuilder::chunk("PLTE", {1, 2, 3}),
                                 PngBuilder::chunk("PLTE", {1, 2, 3})};
       })},
      {"the end before the image data",
       with([](PngBuilder& png) { png.chunksBeforeData = {PngBuilder::chunk("IEND", {})}; })},
      {"a critical chunk of no known kind",
       with([](PngBuilder& png) { png.chunksBeforeData = {PngBuilder::chunk("ABCD", {})}; })},
      {"a chunk type that is not letters",
       with([](PngBuilder& png) { png.chunksBeforeData = {PngBuilder::chunk("ab1d", {})}; })},
      {"a second header", with([](PngBuilder& png) {
         png.chunksBeforeData = {PngBuilder::chunk("IHDR", Bytes(13, 1))};
       })},
      // Found by fuzzing: shorter than the signature, once read past its end.
      {"seven bytes", Bytes{0x74, 0x45, 0x58, 0x05, 0x0d, 0x58, 0x54}},
      {"nothing", Bytes{}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(decodePng(row.file));
    // Set afresh for each file, since a check takes what it uses out of the budget.
    std::uint64_t budget = 1 << 20;
    EXPECT_FALSE(checkPng(row.file, budget));
  }
}

// Everything the picture needs comes before the image data ends; what
// follows it, and ancillary chunks that are broken, change nothing.
TEST(PngDecoderTest, WhatThePictureDoesNotNeedIsPassedOver) {
  const Bytes expected = decodePng(soundPicture().bytes())->pixels;
  const auto with = [](auto change) {
    PngBuilder png = soundPicture();
    change(png);
    return png.bytes();
  };
  Bytes transparencyWithBadCrc = with([](PngBuilder& png) {
    png.colorType = 2;
    // Each row is a filter byte and two RGB pixels, 7 bytes, to fit colour type 2.
    png.rows = {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12};
    png.chunksBeforeData = {
        PngBuilder::chunk("tRNS", {0, 1, 0, 2, 0, 3})};  // the first pixel's colour
  });
  // Skips the signature, the header chunk, this chunk's length and type and its 6 data bytes,
  // landing on the first CRC byte. Were the chunk still used, the first pixel would have alpha 0
  // instead of 255.
  transparencyWithBadCrc[8 + 25 + 8 + 6] ^= 1;  // the chunk's CRC
  const Bytes cutAfterTheData = [&] {
    Bytes file = soundPicture().bytes();
    // IEND takes 12 bytes: length, type and CRC. Keeping 5 leaves the length and one letter of the
    // type.
    file.resize(file.size() - 12 + 5);  // IEND cut short
    return file;
  }();
  struct Case {
    const char* name;
    Bytes file;
    Bytes pixels;
  };
  const Case cases[] = {
      {"rows compressed by zlib",
       with([](PngBuilder& png) { png.imageData = PngBuilder::compressedStream(png.rows, 9); }),
       expected},
      {"no end chunk", with([](PngBuilder& png) { png.chunksAfterData.clear(); }), expected},
      {"the end chunk cut short", cutAfterTheData, expected},
      {"image data in three chunks", with([](PngBuilder& png) {
         // The stream is 2 + 5 + 18 + 4 = 29 bytes. Cutting at 5 splits the stored block's header
         // and cutting at 20 splits the second row, so decompression has to carry on across
         // chunks.
         const Bytes stream = PngBuilder::storedStream(png.rows);
         png.imageData = Bytes(stream.begin(), stream.begin() + 5);
         png.chunksAfterData = {
             PngBuilder::chunk("IDAT", Bytes(stream.begin() + 5, stream.begin() + 20)),
             PngBuilder::chunk("IDAT", Bytes(stream.begin() + 20, stream.end())),
             PngBuilder::chunk("IEND", {})};
       }),
       expected},
      {"an unknown chunk the picture can do without, and a broken one after the data",
       with([](PngBuilder& png) {
         // The lowercase first letter marks a chunk as ancillary, which is what lets a decoder
         // skip one it does not know.
         png.chunksBeforeData = {PngBuilder::chunk("teXt", {'a', 0, 'b'})};
         Bytes broken = PngBuilder::chunk("ZZZZ", {1, 2, 3});
         broken.back() ^= 1;
         // Replaces the end chunk as well. ZZZZ would count as critical by its first letter, yet
         // it comes too late to matter.
         png.chunksAfterData = {broken};
       }),
       expected},
      {"a transparent colour whose CRC is wrong",
       transparencyWithBadCrc,
       {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
      {"a transparent colour of the wrong length",
       with([](PngBuilder& png) {
         png.colorType = 2;
         png.rows = {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12};
         // An RGB colour needs three 16-bit values, 6 bytes; these 4 are ignored and both rows
         // stay opaque.
         png.chunksBeforeData = {PngBuilder::chunk("tRNS", {0, 1, 0, 2})};
       }),
       {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::optional<RgbaImage> decoded = decodePng(row.file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, row.pixels);
    // The check has to accept what the decoder accepts, broken extras included.
    std::uint64_t budget = 1 << 20;
    EXPECT_TRUE(checkPng(row.file, budget));
  }
}

// A check takes from its budget the file's bytes and the bytes it
// decompresses, and fails when they would not fit.
TEST(PngDecoderTest, ACheckStaysWithinItsBudget) {
  const Bytes file = soundPicture().bytes();
  const std::uint64_t cost = file.size() + 18;  // two rows of a filter byte and 8 bytes
  // Five spare bytes show the exact charge: precisely those five must be left over.
  std::uint64_t budget = cost + 5;
  EXPECT_TRUE(checkPng(file, budget));
  EXPECT_EQ(budget, 5u);
  // The file's own bytes fit, but the decompressed rows are one byte too many.
  budget = cost - 1;
  EXPECT_FALSE(checkPng(file, budget));
  // Too small even for the file's bytes, before any decompression is counted.
  budget = file.size() - 1;
  EXPECT_FALSE(checkPng(file, budget));
}

}  // namespace
