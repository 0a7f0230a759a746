#include "picture/inflate.h"

#include "tests/support/png_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Inflated {
  bool whole = false;
  Bytes bytes;
  int pieces = 0;
};

Inflated inflate(const Bytes& stream, std::uint64_t wanted) {
  Inflated result;
  result.whole = inflateZlib(stream, wanted, [&](std::span<const std::uint8_t> piece) {
    EXPECT_FALSE(piece.empty());
    result.bytes.insert(result.bytes.end(), piece.begin(), piece.end());
    ++result.pieces;
  });
  return result;
}

Bytes randomBytes(std::size_t size, unsigned seed, int range = 256) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator() % range);
  return bytes;
}

// Text with repeats near and far, so that back references of every length
// and distance occur.
Bytes repetitiveText(std::size_t size) {
  const std::string words[] = {"scatter ", "points ", "lines ", "rough ", "frame ", "\n"};
  std::mt19937 generator(7);
  Bytes text;
  while (text.size() < size) {
    const std::string& word = words[generator() % 6];
    text.insert(text.end(), word.begin(), word.end());
    if (generator() % 50 == 0 && text.size() > 40000) {  // a long copy from far back
      const std::size_t from = text.size() - 32768 + generator() % 1000;
      for (int at = 0; at < 258; ++at) text.push_back(text[from + at]);
    }
  }
  text.resize(size);
  return text;
}

// Every block kind zlib writes: stored, fixed codes, dynamic codes, with
// its strategies for runs, Huffman codes alone and filtered data.
TEST(InflateTest, GivesBackWhatZlibCompressed) {
  struct Data {
    const char* name;
    Bytes bytes;
  };
  const Data inputs[] = {
      {"one byte", {42}},
      {"random bytes", randomBytes(100000, 1)},
      {"few distinct bytes", randomBytes(200000, 2, 4)},
      {"repetitive text", repetitiveText(300000)},
      {"a long run of zeros", Bytes(1 << 20, 0)},
  };
  struct Setting {
    int level;
    int strategy;
  };
  const Setting settings[] = {{0, Z_DEFAULT_STRATEGY},
                              {1, Z_DEFAULT_STRATEGY},
                              {6, Z_DEFAULT_STRATEGY},
                              {9, Z_DEFAULT_STRATEGY},
                              {6, Z_FIXED},
                              {6, Z_RLE},
                              {6, Z_HUFFMAN_ONLY},
                              {6, Z_FILTERED}};
  for (const Data& input : inputs) {
    for (const Setting& setting : settings) {
      SCOPED_TRACE(std::string(input.name) + ", level " + std::to_string(setting.level) +
                   ", strategy " + std::to_string(setting.strategy));
      const Bytes stream =
          PngBuilder::compressedStream(input.bytes, setting.level, setting.strategy);
      const Inflated result = inflate(stream, input.bytes.size());
      EXPECT_TRUE(result.whole);
      EXPECT_TRUE(result.bytes == input.bytes);
    }
  }
  // Nothing wanted: nothing handed on.
  const Inflated nothing = inflate(PngBuilder::compressedStream({1, 2, 3}, 6), 0);
  EXPECT_TRUE(nothing.whole);
  EXPECT_EQ(nothing.pieces, 0);
}

// The bytes wanted are decoded and handed on, exactly; what follows them in
// the stream is not looked at, damaged or not.
TEST(InflateTest, DecodesOnlyAsFarAsTheBytesWanted) {
  const Bytes text = repetitiveText(200000);
  const Bytes stream = PngBuilder::compressedStream(text, 9);
  for (const std::uint64_t wanted :
       {std::uint64_t{1}, std::uint64_t{65536}, std::uint64_t{123457}}) {
    SCOPED_TRACE(wanted);
    const Inflated result = inflate(stream, wanted);
    EXPECT_TRUE(result.whole);
    EXPECT_TRUE(result.bytes ==
                Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(wanted)));
  }

  // A stored block that is not the last, then a block of the reserved type.
  Bytes damagedTail = PngBuilder::storedStream({1, 2, 3, 4});
  damagedTail.resize(2 + 5 + 4);
  damagedTail[2] = 0;
  damagedTail.push_back(0x07);
  EXPECT_TRUE(inflate(damagedTail, 4).whole);
  EXPECT_FALSE(inflate(damagedTail, 5).whole);

  // More wanted than the stream holds.
  const Inflated whole = inflate(stream, text.size() + 1);
  EXPECT_FALSE(whole.whole);
  EXPECT_TRUE(whole.bytes == text);
}

// Each damage lies before the bytes wanted, which a sound stream of the same
// shape would give: fixed codes that spell "aaaa" (the literal 'a', then a
// copy of 3 at distance 1) show the stream the others break.
TEST(InflateTest, DamagedStreamsAreRefused) {
  const Bytes aaaa = {0x78, 0x01, 0x4B, 0x04, 0x02, 0x00};
  ASSERT_TRUE(inflate(aaaa, 4).bytes == Bytes(4, 'a'));

  const Bytes sound = PngBuilder::compressedStream(repetitiveText(5000), 9);
  Bytes badCheckBits = sound;
  badCheckBits[1] ^= 1;
  struct Case {
    const char* name;
    Bytes stream;
    std::uint64_t wanted;
  };
  const Case cases[] = {
      {"empty", {}, 1},
      {"not deflate", {0x77, 0x85, 0x4B, 0x04, 0x02, 0x00}, 4},
      {"a window past 32 KiB", {0x88, 0x1C, 0x4B, 0x04, 0x02, 0x00}, 4},
      {"header check bits wrong", badCheckBits, 5000},
      {"a preset dictionary", {0x78, 0xBB, 0, 0, 0, 0, 0x4B, 0x04, 0x02, 0x00}, 4},
      {"a block of the reserved type", {0x78, 0x01, 0x07, 0, 0, 0}, 1},
      {"a stored length and its complement disagree",
       {0x78, 0x01, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0x42},
       1},
      {"a stored block cut short", {0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 1, 2}, 5},
      {"a copy from before the start", {0x78, 0x01, 0x03, 0x02, 0x00}, 3},
      {"distance code 30", {0x78, 0x01, 0x4B, 0x04, 0x3E, 0x00}, 4},
      {"length code 286", {0x78, 0x01, 0x4B, 0x1C, 0x03}, 4},
      {"cut before its end",
       Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() / 2)), 5000},
      // Dynamic codes: nineteen code-length codes of 1 bit each.
      {"an over-subscribed code",
       {0x78, 0x01, 0x05, 0xE0, 0x93, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0, 0, 0, 0, 0},
       1},
      {"a repeat with nothing before it",
       {0x78, 0x01, 0x05, 0x00, 0x02, 0x24, 0x00, 0x00, 0x00, 0x00},
       1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(inflate(row.stream, row.wanted).whole);
  }
}

}  // namespace
