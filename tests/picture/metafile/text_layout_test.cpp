/*
 * Checks how a string, a logical font, alignment flags and two transforms become a TextRun in
 * device units. The y scale sets the font height, the x scale sets the advances, and the angle
 * comes from the font's escapement and the world transform. The helper layOut fixes the position
 * and colour and defaults to transforms that change nothing, so each test varies only what it is
 * about. The last test covers the way back, from a drawn width to a move of the current position.
 */
#include "picture/metafile/text_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TextOutput textOf(const std::u16string& text, std::vector<double> advances = {}) {
  TextOutput output;
  output.text = text;
  output.advances = std::move(advances);
  return output;
}

// toDevice is the whole mapping with the world transform already in it. The world is passed again
// by itself because only its share may turn the text.
std::optional<TextRun> layOut(const LogicalFont& font, std::uint32_t align = 0,
                              const Transform& toDevice = {}, const Transform& world = {},
                              const TextOutput& output = textOf(u"Ab")) {
  return layOutText(output, {5, 6}, {font, align, 0x0000FF, std::nullopt}, toDevice, world);
}

TEST(TextLayoutTest, AlignmentFlagsPickTheReferencePointOfTheText) {
  struct Case {
    const char* name;
    std::uint32_t align;
    TextRun::Horizontal horizontal;
    TextRun::Vertical vertical;
    bool movesOn;
  };
  // The flags overlap: TA_CENTER, 6, contains the bit of TA_RIGHT, 2, and TA_BASELINE, 24,
  // contains that of TA_BOTTOM, 8. They have to be compared as groups, since testing single bits
  // would take centred text for right-aligned.
  const std::vector<Case> cases = {
      {"TA_LEFT | TA_TOP", 0, TextRun::Horizontal::Left, TextRun::Vertical::Top, false},
      {"TA_UPDATECP", 1, TextRun::Horizontal::Left, TextRun::Vertical::Top, true},
      {"TA_RIGHT", 2, TextRun::Horizontal::Right, TextRun::Vertical::Top, false},
      {"TA_CENTER", 6, TextRun::Horizontal::Center, TextRun::Vertical::Top, false},
      {"TA_BOTTOM", 8, TextRun::Horizontal::Left, TextRun::Vertical::Bottom, false},
      {"TA_BASELINE", 24, TextRun::Horizontal::Left, TextRun::Vertical::Baseline, false},
      {"TA_RTLREADING | TA_CENTER | TA_BASELINE | TA_UPDATECP", 256 | 6 | 24 | 1,
       TextRun::Horizontal::Center, TextRun::Vertical::Baseline, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::optional<TextRun> run = layOut(LogicalFont{}, row.align);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->horizontal, row.horizontal);
    EXPECT_EQ(run->vertical, row.vertical);
    EXPECT_EQ(updatesPosition(row.align), row.movesOn);
    // The reference point is only named in the run. The origin itself is not moved by the width or
    // height of the text.
    EXPECT_EQ(run->origin, (PointF{5, 6}));
    EXPECT_EQ(run->color, 0x0000FF);
  }
}

TEST(TextLayoutTest, FontHeightsScaleWithTheYAxisAndStayDrawable) {
  struct Case {
    const char* name;
    double height;
    double yScale;
    std::optional<double> drawn;
    bool cellHeight;
  };
  // The sign of the font's height chooses between cell and character height, and the sign of the
  // scale does not: 20 at a scale of -2 is still a cell height, of 40. Heights outside the
  // drawable range, such as 1 x 0.25, give no run at all.
  const std::vector<Case> cases = {
      {"cell height", 20, 1, 20, true},
      {"character height", -20, 1, 20, false},
      {"scaled by the mapping", -20, 0.5, 10, false},
      {"y axis upward", 20, -2, 40, true},
      {"0: the default size, unscaled", 0, 3, 16, true},
      {"too small to draw", 1, 0.25, std::nullopt, true},
      {"larger than the cap", -20000, 1, std::nullopt, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    LogicalFont font;
    font.height = row.height;
    const std::optional<TextRun> run = layOut(font, 0, Transform::scaling(1, row.yScale));
    ASSERT_EQ(run.has_value(), row.drawn.has_value());
    if (!run) continue;
    EXPECT_EQ(run->font.height, *row.drawn);
    EXPECT_EQ(run->font.cellHeight, row.cellHeight);
  }
}

TEST(TextLayoutTest, FontFieldsPassThroughWithWeightsInRange) {
  LogicalFont font;
  font.face = "Liberation Serif";
  font.family = FontStyle::Family::Serif;
  font.italic = true;
  font.underline = true;
  font.strikeOut = true;
  // Zero and negative weights become the normal 400, and those above the range are cut to 1000.
  for (const auto& [given, drawn] : {std::pair{0, 400}, {-5, 400}, {700, 700}, {5000, 1000}}) {
    SCOPED_TRACE(given);
    font.weight = given;
    const std::optional<TextRun> run = layOut(font);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->font.weight, drawn);
    EXPECT_EQ(run->font.face, "Liberation Serif");
    EXPECT_EQ(run->font.family, FontStyle::Family::Serif);
    EXPECT_TRUE(run->font.italic && run->font.underline && run->font.strikeOut);
  }
}

// Escapement turns text by itself; the mapping's flips and scales leave it
// upright; a world transform that turns or mirrors the drawing turns it.
TEST(TextLayoutTest, OnlyEscapementAndTheWorldTransformTurnText) {
  struct Case {
    const char* name;
    int escapement;
    Transform toDevice;
    Transform world;
    double angle;
  };
  const Transform quarterTurn{0, -1, 1, 0, 0, 0};  // x onto -y: up the device
  // Escapement counts tenths of a degree and adds to the turn of the world: 300 is 30 degrees,
  // plus 90 makes 120. A mirrored x axis points left and is expected as -180, not 180, so a change
  // to how angles are normalised shows up here.
  const std::vector<Case> cases = {
      {"upright", 0, {}, {}, 0},
      {"escapement, tenths of a degree", 450, {}, {}, 45},
      {"mapping with y up", 0, Transform::scaling(2, -2), {}, 0},
      {"world quarter turn", 0, quarterTurn, quarterTurn, 90},
      {"world mirror", 0, Transform::scaling(-1, 1), Transform::scaling(-1, 1), -180},
      {"both", 300, quarterTurn, quarterTurn, 120},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    LogicalFont font;
    font.escapement = row.escapement;
    const std::optional<TextRun> run = layOut(font, 0, row.toDevice, row.world);
    ASSERT_TRUE(run);
    EXPECT_NEAR(run->angle, row.angle, 1e-9);
  }
}

TEST(TextLayoutTest, AdvancesScaleWithTheXAxisWhenThereIsOneForEachUnit) {
  const Transform half = Transform::scaling(0.5, 1);
  const std::optional<TextRun> scaled =
      layOut(LogicalFont{}, 0, half, {}, textOf(u"Abc", {10, 12, 14}));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->advances, (std::vector<double>{5, 6, 7}));
  // Two advances for three units fit no longer, so all of them are dropped and none is made up for
  // the missing one.
  const std::optional<TextRun> dropped =
      layOut(LogicalFont{}, 0, half, {}, textOf(u"Abc", {10, 12}));
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(dropped->advances.empty());
}

// Turns a device distance back into logical units by dividing by the x scale: 30 / 2 = 15 and 30 /
// -3 = -10. A scale of 0 gives 0 instead of a division by zero.
TEST(TextLayoutTest, TheCurrentPositionMovesAlongTheLogicalXAxis) {
  EXPECT_EQ(logicalAdvance(30, {}), 30);
  EXPECT_EQ(logicalAdvance(30, Transform::scaling(2, 1)), 15);
  EXPECT_EQ(logicalAdvance(30, Transform::scaling(-3, 1)), -10);  // x runs left
  EXPECT_EQ(logicalAdvance(30, Transform::scaling(0, 1)), 0);
}

}  // namespace
