#include "picture/pixel_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The nearest table colour by a plain walk over the table: the smallest sum
// of squared channel differences, the lowest index on a tie.
std::uint32_t plainNearest(const std::vector<TColor>& table, TColor color) {
  std::uint32_t best = 0;
  int bestDistance = 1 << 30;
  for (std::size_t index = 0; index < table.size() && index < 256; ++index) {
    const int red = redOf(color) - redOf(table[index]);
    const int green = greenOf(color) - greenOf(table[index]);
    const int blue = blueOf(color) - blueOf(table[index]);
    const int distance = red * red + green * green + blue * blue;
    if (distance < bestDistance) {
      best = static_cast<std::uint32_t>(index);
      bestDistance = distance;
    }
  }
  return best;
}

TColor randomColor(std::mt19937& random) { return static_cast<TColor>(random() & 0xFFFFFF); }

struct Table {
  std::string name;
  std::vector<TColor> colors;
};

std::vector<Table> tables(std::mt19937& random) {
  std::vector<Table> made = {
      {"black and white", {0x000000, 0xFFFFFF}},
      {"one colour", {0x336699}},
      {"one colour over and over", std::vector<TColor>(256, 0x808080)},
      // Every other grey: an odd level lies as near the one below as the one
      // above.
      {"even greys", {}},
      {"16 colours, some twice",
       {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x0000FF, 0x00FF00, 0x00FFFF, 0x800000, 0xFF00FF, 0x000000, 0xFFFFFF}},
  };
  for (int level = 0; level < 256; level += 2)
    made[3].colors.push_back(rgbColor(level, level, level));
  for (int count : {3, 50, 200, 256, 256, 256}) {
    Table table{"random, " + std::to_string(count) + " colours", {}};
    for (int index = 0; index < count; ++index) table.colors.push_back(randomColor(random));
    made.push_back(table);
  }
  // Colours on a coarse grid, so that many lie at equal distances.
  Table grid{"a 6 x 6 x 6 grid and greys", {}};
  for (int red = 0; red < 6; ++red) {
    for (int green = 0; green < 6; ++green) {
      for (int blue = 0; blue < 6; ++blue)
        grid.colors.push_back(rgbColor(red * 51, green * 51, blue * 51));
    }
  }
  for (int level = 8; level < 256 && grid.colors.size() < 256; level += 10)
    grid.colors.push_back(rgbColor(level, level, level));
  made.push_back(grid);
  return made;
}

// The palette caches the nearest index of colours it has looked up, a few
// thousand of them by a hash. Thousands of lookups per table, repeated in
// another order, make colours share cache entries and come back after being
// pushed out; every answer must still be the plain walk's.
TEST(PaletteTest, NearestColoursFromTheCacheAreThoseOfAPlainSearch) {
  std::mt19937 random(20240611);
  for (const Table& table : tables(random)) {
    SCOPED_TRACE(table.name);
    const Palette palette(table.colors);
    std::vector<TColor> queries;
    for (int query = 0; query < 6000; ++query) queries.push_back(randomColor(random));
    // Just beside the table's own colours, and the colours themselves.
    for (TColor color : table.colors) {
      queries.push_back(color);
      for (int step : {1, 2, 3, 7}) {
        queries.push_back(rgbColor(std::min(255, redOf(color) + step), greenOf(color),
                                   std::max(0, blueOf(color) - step)));
        queries.push_back(rgbColor(redOf(color), std::max(0, greenOf(color) - step),
                                   std::min(255, blueOf(color) + step)));
      }
    }
    for (int grey = 0; grey < 256; ++grey) queries.push_back(rgbColor(grey, grey, grey));
    std::vector<TColor> again(queries.rbegin(), queries.rend());
    std::shuffle(again.begin(), again.end(), random);
    queries.insert(queries.end(), again.begin(), again.end());

    int wrong = 0;
    for (TColor color : queries) {
      const std::uint32_t expected = plainNearest(table.colors, color);
      if (palette.indexOf(color) != expected && ++wrong <= 5)
        ADD_FAILURE() << "colour " << std::hex << color << ": index " << std::dec
                      << palette.indexOf(color) << ", not " << expected;
    }
    EXPECT_EQ(wrong, 0);

    // What writing each index's colour back stores; past the table an index
    // reads as black.
    for (std::uint32_t index = 0; index < 256; ++index) {
      const TColor color = index < table.colors.size() ? table.colors[index] : clBlack;
      EXPECT_EQ(palette.indexOfEntry(index), plainNearest(table.colors, color)) << index;
    }
  }
}

}  // namespace
