/*
 * Checks how a slot pairs a picture with a view size, and when a write to one slot's pixels can be
 * seen in another. Pictures go in through assign, from a picture or from another slot, and the
 * tests then read the picture and the view size back. The later tests write through editAccess,
 * which hands out the slot's own bitmap and refuses a picture that is not a bitmap.
 */
#include "session/picture_slot.h"

#include <gtest/gtest.h>

#include "picture/messages.h"
#include "tests/support/bitmaps.h"

namespace {

constexpr TColor kRed = rgbColor(0xFF, 0, 0);

PictureSlot workingSlot() { return PictureSlot(25, 24, PictureSlot::Sizing::AutoSize); }

// The byte list is empty, so a test can lean only on the icon's width and height.
TIcon someIcon(int width, int height) {
  return TIcon{std::make_shared<const std::vector<std::uint8_t>>(), width, height};
}

TEST(PictureSlotTest, ViewTakesTheSizeOfEachPictureWithBothSidesAboveZero) {
  PictureSlot working = workingSlot();
  EXPECT_EQ(working.viewWidth(), 25);
  EXPECT_EQ(working.viewHeight(), 24);

  working.assign(TPicture(makeRgbBitmap({{kRed, kRed, kRed}})));
  EXPECT_EQ(working.viewWidth(), 3);
  EXPECT_EQ(working.viewHeight(), 1);

  working.assign(TPicture());
  EXPECT_TRUE(working.Picture().empty());
  // An empty picture has no size to give, so the view keeps the 3 of the bitmap before it.
  EXPECT_EQ(working.viewWidth(), 3);

  // A default bitmap fills the slot although its sides are 0, and a side of 0 leaves the view as
  // it was.
  working.assign(TPicture(TBitmap()));
  EXPECT_FALSE(working.Picture().empty());
  EXPECT_EQ(working.viewWidth(), 3);

  working.assign(TPicture(someIcon(32, 16)));
  EXPECT_EQ(working.viewWidth(), 32);
  EXPECT_EQ(working.viewHeight(), 16);
}

TEST(PictureSlotTest, FixedViewsKeepTheirSize) {
  PictureSlot snapshot(6, 6, PictureSlot::Sizing::Fixed);
  snapshot.assign(TPicture(makeRgbBitmap({{kRed, kRed, kRed}})));
  EXPECT_EQ(snapshot.viewWidth(), 6);
  EXPECT_EQ(snapshot.viewHeight(), 6);
}

TEST(PictureSlotTest, EditAccessMakesAWhiteBitmapOfTheViewSizeInAnEmptySlot) {
  PictureSlot working = workingSlot();
  // Put in and taken out again only to move the view from 25 x 24 to 3 x 2, so the new bitmap's
  // size shows that it comes from the current view.
  working.assign(TPicture(makeRgbBitmap({{kRed, kRed, kRed}, {kRed, kRed, kRed}})));
  working.assign(TPicture());

  TBitmap& bitmap = working.editAccess();
  EXPECT_EQ(bitmap.width(), 3);
  EXPECT_EQ(bitmap.height(), 2);
  EXPECT_EQ(bitmap.bitsPerPixel(), TBitmap::kDisplayBitsPerPixel);
  EXPECT_EQ(bitmap.pixel(2, 1), clWhite);
  // The addresses must match: a write through the reference has to land in the slot's picture, not
  // in a copy.
  EXPECT_EQ(working.Picture().bitmap(), &bitmap);
}

TEST(PictureSlotTest, EditAccessUsesAnEmptyBitmapAsItIs) {
  PictureSlot working = workingSlot();
  working.assign(TPicture(TBitmap()));
  EXPECT_EQ(working.editAccess().width(), 0);
  EXPECT_EQ(working.viewWidth(), 25);
}

TEST(PictureSlotTest, EditAccessRefusesIconsAndMetafiles) {
  for (const TPicture& picture :
       {TPicture(someIcon(4, 4)), TPicture(TMetafile{nullptr, 4, 4, true})}) {
    PictureSlot working = workingSlot();
    working.assign(picture);
    try {
      working.editAccess();
      FAIL() << "edit access succeeded";
    } catch (const CommandError& error) {
      EXPECT_STREQ(error.what(), "Can only modify an image if it contains a bitmap");
    }
  }
}

TEST(PictureSlotTest, CopiedSlotsAreIndependentBothWays) {
  PictureSlot working = workingSlot();
  PictureSlot snapshot(6, 6, PictureSlot::Sizing::Fixed);
  working.assign(TPicture(makeRgbBitmap({{kRed, kRed}})));

  snapshot.assign(working);
  working.editAccess().setPixel(0, 0, clBlack);
  EXPECT_EQ(snapshot.Picture().bitmap()->pixel(0, 0), kRed);

  // The snapshot still has both pixels red, so this brings working back to red before the write
  // from the other side.
  working.assign(snapshot);
  snapshot.editAccess().setPixel(1, 0, clBlack);
  EXPECT_EQ(working.Picture().bitmap()->pixel(1, 0), kRed);
  EXPECT_EQ(snapshot.Picture().bitmap()->pixel(1, 0), clBlack);
}

TEST(PictureSlotTest, AnUnreadSlotDropsWhatIsPutIntoItSoNothingIsShared) {
  PictureSlot working(25, 24, PictureSlot::Sizing::AutoSize);
  PictureSlot snapshot = PictureSlot::unread(6, 6);
  // The temporary picture ends with this statement, so from here on only a slot can keep its rows
  // in use.
  working.assign(TPicture(makeRgbBitmap({{kRed, kRed}})));
  snapshot.assign(working);
  EXPECT_TRUE(snapshot.Picture().empty());

  // The working picture holds its rows alone: a write copies nothing.
  TBitmap& bitmap = working.editAccess();
  const std::uint8_t* rowsBefore = bitmap.rows().data();
  bitmap.setPixel(0, 0, clBlack);
  EXPECT_EQ(bitmap.rows().data(), rowsBefore);
}

}  // namespace
