#include "ui/program_icon.h"

#include <gtest/gtest.h>

namespace {

// The mark is an 8 x 8 grid of cells in a black border that is one pixel at
// 32 and grows with the icon. Cell (0, 0) is black, (1, 0) is empty, (1, 1)
// green and (2, 1) empty.
TEST(ProgramIconTest, EverySizeShowsTheSameCellsAndBorder) {
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(side);
    const QImage image = programIconImage(side);
    ASSERT_EQ(image.size(), QSize(side, side));
    const auto cellCentre = [side](int x, int y) {
      return QPoint((2 * x + 1) * side / 16, (2 * y + 1) * side / 16);
    };
    EXPECT_EQ(image.pixelColor(cellCentre(0, 0)), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(cellCentre(1, 0)), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(cellCentre(1, 1)), QColor(0, 0x80, 0));
    EXPECT_EQ(image.pixelColor(cellCentre(2, 1)), QColor(Qt::white));

    const int border = std::max(1, side / 32);
    const QPoint insideBorder(cellCentre(1, 0).x(), border);  // an empty cell at the top
    EXPECT_EQ(image.pixelColor(insideBorder - QPoint(0, 1)), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(insideBorder), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(side - 1, side / 2), QColor(Qt::black));
  }
}

}  // namespace
