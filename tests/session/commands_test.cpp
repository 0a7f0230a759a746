// The file and history commands of a session: LOAD, SAVE, step back and
// initial image.
#include <gtest/gtest.h>

#include "picture/bmp_reader.h"
#include "picture/messages.h"
#include "picture/picture_file.h"
#include "session/session.h"
#include "tests/support/bitmaps.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr TColor kRed = rgbColor(0xFF, 0, 0);
constexpr TColor kBlue = rgbColor(0, 0, 0xFF);

// A session with short names for its three slots. `session` has to stay the first member: members
// are initialised in the order of declaration, and the references are bound to slots inside it.
struct Window {
  Session session;
  PictureSlot& working = session.working();
  PictureSlot& snapshot = session.snapshot();
  PictureSlot& initial = session.initial();

  // What every effect does to the slots: the snapshot first, then pixel
  // writes into the working picture.
  void effect(TColor color) {
    // In the other order the snapshot would already hold the new pixel and stepping back would
    // bring back nothing. On an empty slot the snapshot becomes empty too, and editAccess() then
    // makes a white bitmap of the view's size to write into.
    snapshot.assign(working);
    working.editAccess().setPixel(0, 0, color);
  }
  // Reads the same pixel that effect() writes, so one colour tells which picture is in the working
  // slot. The tests call it when a file has been loaded.
  TColor shown() const { return working.Picture().bitmap()->pixel(0, 0); }
};

// A 24-bit file of one colour.
std::vector<std::uint8_t> bmpOfSize(int width, int height, TColor color) {
  BmpBuilder file;
  file.width = width;
  file.height = height;
  // The row function returns just the colour bytes, in the blue, green, red order of a 24-bit BMP.
  // Such rows take a multiple of four bytes in the file, so two pixels, 6 bytes, fill 8. Rows are
  // alike, so the row number is ignored.
  file.pixels = paddedRows(height, [&](int) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x)
      row.insert(row.end(), {blueOf(color), greenOf(color), redOf(color)});
    return row;
  });
  return file.bytes();
}

TEST(LoadCommandTest, ReadsTheFileTwiceIntoWorkingAndInitialAndLeavesTheSnapshot) {
  TempFolder folder;
  const std::string path = folder.write("photo.bmp", bmpOfSize(40, 30, kRed));
  Window window;
  // A picture unlike the file's, so that a load that wrote to the snapshot could not go unnoticed.
  window.snapshot.assign(TPicture(makeRgbBitmap({{kBlue}})));
  const TPicture snapshotBefore = window.snapshot.Picture();

  window.session.load(path, Session::LoadReads::Twice);
  const TBitmap& working = *window.working.Picture().bitmap();
  const TBitmap& initial = *window.initial.Picture().bitmap();
  EXPECT_EQ(pixelsOf(working), pixelsOf(initial));
  EXPECT_TRUE(working.sharesRowsWith(initial));  // the second read gave the same picture
  // The last pixel of 40 x 30, which shows that the rows were read to their end.
  EXPECT_EQ(working.pixel(39, 29), kRed);
  EXPECT_EQ(window.working.viewWidth(), 40);
  EXPECT_EQ(window.working.viewHeight(), 30);
  // Sharing rows is a stricter test than equal pixels: the slot must still hold the very rows it
  // had before the load.
  EXPECT_TRUE(window.snapshot.Picture().bitmap()->sharesRowsWith(*snapshotBefore.bitmap()));
}

TEST(LoadCommandTest, AFailedLoadChangesNothing) {
  TempFolder folder;
  std::vector<std::uint8_t> damaged = bmpOfSize(4, 4, kRed);
  // A BMP file starts with the letters BM; without the B it is refused as a bitmap, though the
  // rest of the file is intact.
  damaged[0] = 'X';
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  // The .gif file holds a sound BMP, so its refusal rests on the extension alone and not on the
  // contents.
  const Case cases[] = {
      {"damaged", folder.write("damaged.bmp", damaged), std::string(kBitmapNotValid)},
      {"missing", folder.path("missing.bmp"),
       "Cannot open file \"" + folder.path("missing.bmp") + "\". No such file or directory"},
      {"unknown extension", folder.write("photo.gif", bmpOfSize(4, 4, kRed)),
       "Unknown picture file extension (.gif)"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Window window;
    // Fills the slots first: in an empty session a failed load that cleared them would look the
    // same as one that left them alone.
    window.session.load(folder.write("first.bmp", bmpOfSize(40, 30, kRed)),
                        Session::LoadReads::Twice);
    // These copies keep hold of the rows from before the failed load, to compare the slots with
    // afterwards.
    const TPicture working = window.working.Picture();
    const TPicture initial = window.initial.Picture();
    try {
      window.session.load(row.path, Session::LoadReads::Twice);
      ADD_FAILURE() << "loaded";
    } catch (const CommandError& error) {
      EXPECT_EQ(error.what(), row.message);
    }
    EXPECT_TRUE(window.working.Picture().bitmap()->sharesRowsWith(*working.bitmap()));
    EXPECT_TRUE(window.initial.Picture().bitmap()->sharesRowsWith(*initial.bitmap()));
    // The view still has the width of first.bmp; the 4 x 4 files would have made it 4.
    EXPECT_EQ(window.working.viewWidth(), 40);
  }
}

// Working and initial share one copy of the loaded rows; an effect's
// snapshot shares it too, and the working picture then gets its own: two
// copies in all. A write to either side never shows in the other.
TEST(LoadCommandTest, TheSlotsShareTheLoadedRowsUntilOneIsWritten) {
  TempFolder folder;
  const std::string path = folder.write("photo.bmp", bmpOfSize(40, 30, kRed));
  Window window;
  window.session.load(path, Session::LoadReads::Twice);
  // The snapshot takes over the loaded rows from the working slot, and the pixel write then gives
  // the working slot rows of its own. That leaves the snapshot sharing with the initial slot,
  // which the next checks rely on.
  window.effect(kBlue);
  const TBitmap& working = *window.working.Picture().bitmap();
  const TBitmap& snapshot = *window.snapshot.Picture().bitmap();
  const TBitmap& initial = *window.initial.Picture().bitmap();
  EXPECT_TRUE(snapshot.sharesRowsWith(initial));
  EXPECT_FALSE(working.sharesRowsWith(initial));
  EXPECT_EQ(working.pixel(0, 0), kBlue);
  EXPECT_EQ(initial.pixel(0, 0), kRed);
  EXPECT_EQ(snapshot.pixel(0, 0), kRed);

  struct Case {
    const char* name;
    // The slots are named by accessor and not by reference, because each case builds its own
    // session and a reference would be tied to one of them.
    PictureSlot& (Session::*written)();
    PictureSlot& (Session::*other)();
  };
  const Case cases[] = {
      {"working written", &Session::working, &Session::initial},
      {"initial written", &Session::initial, &Session::working},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Window loaded;
    loaded.session.load(path, Session::LoadReads::Twice);
    PictureSlot& written = (loaded.session.*row.written)();
    // Writes straight through editAccess() and not through effect(), so the snapshot takes no part
    // and the rows are shared by just the two slots under test.
    written.editAccess().setPixel(39, 29, kBlue);
    const TBitmap& other = *(loaded.session.*row.other)().Picture().bitmap();
    EXPECT_FALSE(written.Picture().bitmap()->sharesRowsWith(other));
    EXPECT_EQ(written.Picture().bitmap()->pixel(39, 29), kBlue);
    EXPECT_EQ(other.pixel(39, 29), kRed);
  }
}

// A file that changed between the two reads gives the initial slot what the
// second read found, in rows of its own; a second read that fails leaves
// the initial slot as it was, and the working slot keeps the first read.
TEST(LoadCommandTest, TheSecondReadCountsInFull) {
  TempFolder folder;
  const std::string path = folder.write("photo.bmp", bmpOfSize(40, 30, kRed));
  const std::string changed = folder.write("changed.bmp", bmpOfSize(40, 30, kBlue));
  Window window;
  // loadTwice() reads `path` itself and leaves the second read to the function it is given. This
  // one ignores the path and reads the blue file, as if the file had been replaced in between. Had
  // the second read found the same picture, the two slots would share rows.
  window.session.loadTwice(path, [&](const std::string&, const TPicture& earlier) {
    return loadPictureFileAgain(changed, earlier);
  });
  EXPECT_EQ(window.working.Picture().bitmap()->pixel(20, 20), kRed);
  EXPECT_EQ(window.initial.Picture().bitmap()->pixel(20, 20), kBlue);
  EXPECT_FALSE(
      window.working.Picture().bitmap()->sharesRowsWith(*window.initial.Picture().bitmap()));

  // The initial slot is blue and 40 x 30 here, which can't be mistaken for the white 2 x 2 file
  // loaded next.
  const TPicture initialBefore = window.initial.Picture();
  try {
    window.session.loadTwice(folder.write("other.bmp", bmpOfSize(2, 2, clWhite)),
                             [](const std::string&, const TPicture&) -> TPicture {
                               // Fails after the first read has succeeded. Unlike a load whose
                               // first read fails, this one has already changed the working slot
                               // when the error reaches the caller.
                               throw CommandError(std::string(kStreamReadError));
                             });
    ADD_FAILURE() << "loaded";
  } catch (const CommandError& error) {
    EXPECT_EQ(error.what(), std::string(kStreamReadError));
  }
  // The width of other.bmp: the first read is kept and not rolled back.
  EXPECT_EQ(window.working.Picture().width(), 2);
  EXPECT_TRUE(window.initial.Picture().bitmap()->sharesRowsWith(*initialBefore.bitmap()));
}

// A file of no bytes is not an error: both slots get a bitmap of width 0. The working view stays
// at 25 x 24, the size it has in a new session, instead of shrinking to nothing.
TEST(LoadCommandTest, AnEmptyFileGivesEmptyBitmapsAndTheViewKeepsItsSize) {
  TempFolder folder;
  Window window;
  window.session.load(folder.write("empty.bmp", {}), Session::LoadReads::Twice);
  EXPECT_EQ(window.working.Picture().bitmap()->width(), 0);
  EXPECT_EQ(window.initial.Picture().bitmap()->width(), 0);
  EXPECT_EQ(window.working.viewWidth(), 25);
  EXPECT_EQ(window.working.viewHeight(), 24);
}

// The name is not examined for an extension it may already have, so photo.bmp is written as
// photo.bmp.bmp.
TEST(SaveCommandTest, AppendsBmpToTheNameAlways) {
  TempFolder folder;
  Window window;
  window.working.assign(TPicture(makeRgbBitmap({{kRed, kBlue}})));
  window.session.save(folder.path("out"), Session::SaveName::AppendBmp);
  window.session.save(folder.path("photo.bmp"), Session::SaveName::AppendBmp);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"out.bmp", "photo.bmp.bmp"}));
  // Reading the file back shows that the pixels survive the round trip, not merely that a file of
  // that name exists.
  EXPECT_EQ(pixelsOf(readBmp(fileBytes(folder.path("out.bmp")))),
            pixelsOf(*window.working.Picture().bitmap()));
}

TEST(SaveCommandTest, AnEmptyWorkingSlotSavesNothing) {
  TempFolder folder;
  Window window;
  // No exception is expected here: saving with no picture passes quietly and leaves the folder
  // empty.
  window.session.save(folder.path("out"), Session::SaveName::AppendBmp);
  EXPECT_TRUE(folder.names().empty());
}

TEST(SaveCommandTest, AnEffectOnAnEmptySlotSavesTheWhiteBitmapOfTheViewsSize) {
  TempFolder folder;
  Window window;
  // No picture was loaded, so the write has to create the bitmap first, and its size can come from
  // nothing but the view, 25 x 24 in a new session.
  window.effect(kRed);
  window.session.save(folder.path("out"), Session::SaveName::AppendBmp);
  const TBitmap saved = readBmp(fileBytes(folder.path("out.bmp")));
  EXPECT_EQ(saved.width(), 25);
  EXPECT_EQ(saved.height(), 24);
  EXPECT_EQ(saved.bitsPerPixel(), TBitmap::kDisplayBitsPerPixel);
  EXPECT_EQ(saved.pixel(0, 0), kRed);
  // The last pixel of 25 x 24, which the effect did not touch, shows the white the bitmap was made
  // with.
  EXPECT_EQ(saved.pixel(24, 23), clWhite);
}

// Both faces load and save through the session, each with its own reads
// and names: the window reads twice and appends ".bmp", the batch tool reads
// once and writes the name it is given.
TEST(SessionFilesTest, LoadReadsOnceOrTwiceAndLeavesTheSnapshot) {
  TempFolder folder;
  const std::string path = folder.write("photo.bmp", bmpOfSize(3, 2, kRed));
  for (const Session::LoadReads reads : {Session::LoadReads::Twice, Session::LoadReads::Once}) {
    SCOPED_TRACE(reads == Session::LoadReads::Twice ? "twice" : "once");
    Window window;
    window.snapshot.assign(TPicture(makeRgbBitmap({{kBlue}})));
    window.session.load(path, reads);
    const TBitmap& working = *window.working.Picture().bitmap();
    EXPECT_EQ(working.pixel(2, 1), kRed);
    EXPECT_EQ(window.working.viewWidth(), 3);
    // Holds for a single read as well: the initial slot is then filled from the one picture read,
    // without a second copy of the rows.
    EXPECT_TRUE(window.initial.Picture().bitmap()->sharesRowsWith(working));
    EXPECT_EQ(window.snapshot.Picture().bitmap()->pixel(0, 0), kBlue);

    // A failed read changes no slot.
    EXPECT_THROW(window.session.load(folder.path("missing.bmp"), reads), CommandError);
    // Compares addresses, not pixels: after the failed read the slot must still hold the same
    // bitmap object.
    EXPECT_EQ(window.working.Picture().bitmap(), &working);
    EXPECT_TRUE(window.initial.Picture().bitmap()->sharesRowsWith(working));
  }
}

// The batch tool's session keeps only the slots its steps read back.
TEST(SessionFilesTest, LoadOnceFillsOnlyTheSlotsThatAreRead) {
  TempFolder folder;
  const std::string path = folder.write("photo.bmp", bmpOfSize(2, 2, kRed));
  // The two flags say which slots are kept. A slot that is switched off drops what is put into it,
  // so load() can hand over the initial picture as usual and the slot stays empty, which saves
  // holding on to the loaded rows once the working picture is edited.
  Session session(std::make_unique<ClockRandomSource>(), {.snapshot = false, .initial = false});
  session.load(path, Session::LoadReads::Once);
  EXPECT_EQ(session.working().Picture().bitmap()->pixel(1, 1), kRed);
  EXPECT_TRUE(session.initial().Picture().empty());
}

TEST(SessionFilesTest, SaveAppendsBmpForTheWindowAndWritesTheGivenNameForTheTool) {
  TempFolder folder;
  Window window;
  // The result tells whether a file was written: false for an empty slot under either way of
  // naming, true for the saves further down.
  EXPECT_FALSE(window.session.save(folder.path("empty"), Session::SaveName::AppendBmp));
  EXPECT_FALSE(window.session.save(folder.path("empty"), Session::SaveName::AsGiven));
  EXPECT_TRUE(folder.names().empty());

  window.working.assign(TPicture(makeRgbBitmap({{kRed, kBlue}})));
  EXPECT_TRUE(window.session.save(folder.path("window.bmp"), Session::SaveName::AppendBmp));
  EXPECT_TRUE(window.session.save(folder.path("tool.bmp"), Session::SaveName::AsGiven));
  EXPECT_TRUE(window.session.save(folder.path("tool"), Session::SaveName::AsGiven));
  // The name given for the tool is used to the letter, even without an extension; what is written
  // is a BMP all the same, as the loop below finds by reading each file back.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"tool", "tool.bmp", "window.bmp.bmp"}));
  for (const char* name : {"tool", "tool.bmp", "window.bmp.bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pixelsOf(readBmp(fileBytes(folder.path(name)))),
              pixelsOf(*window.working.Picture().bitmap()));
  }
}

TEST(HistoryCommandTest, StepBackAndInitialImageCopyTheirSlotEvenWhenEmpty) {
  Window window;
  window.working.assign(TPicture(makeRgbBitmap({{kRed, kRed, kRed}})));
  // assign() on the working slot does not touch the snapshot, which is therefore still empty.
  // Stepping back copies that emptiness instead of refusing, and the picture is gone from the
  // working slot.
  window.session.stepBack();
  EXPECT_TRUE(window.working.Picture().empty());
  EXPECT_EQ(window.working.viewWidth(), 3);  // the view keeps its size

  // The step back emptied the slot, so it needs a picture again before initialImage() can be seen
  // to clear it.
  window.working.assign(TPicture(makeRgbBitmap({{kRed}})));
  window.session.initialImage();
  EXPECT_TRUE(window.working.Picture().empty());
}

// There is one step of history, not a stack. stepBack() copies the snapshot and leaves it as it
// is, so a second call gives the same picture again and does not go further back.
TEST(HistoryCommandTest, StepBackGivesThePictureBeforeTheLastEffectEveryTime) {
  TempFolder folder;
  const std::string first = folder.write("first.bmp", bmpOfSize(2, 2, clWhite));
  const std::string second = folder.write("second.bmp", bmpOfSize(3, 3, kBlue));
  Window window;
  window.session.load(first, Session::LoadReads::Twice);
  window.effect(kRed);
  window.session.stepBack();
  EXPECT_EQ(window.shown(), clWhite);
  window.session.stepBack();
  EXPECT_EQ(window.shown(), clWhite);

  // Load, effect, load another file, step back: the first file as it was.
  window.effect(kRed);
  // Loading replaces the working and initial slots but not the snapshot, which still holds the
  // white picture from before the effect.
  window.session.load(second, Session::LoadReads::Twice);
  EXPECT_EQ(window.shown(), kBlue);
  window.session.stepBack();
  EXPECT_EQ(window.shown(), clWhite);
  // The view follows the picture back from 3 x 3 to 2 x 2.
  EXPECT_EQ(window.working.viewWidth(), 2);

  // Effect, initial image, step back: the picture before the effect.
  window.effect(kRed);
  // The initial slot holds second.bmp, the last file loaded, although the effect was made on the
  // first one; hence blue. The snapshot is not written here, so the step back that follows still
  // finds the white picture.
  window.session.initialImage();
  EXPECT_EQ(window.shown(), kBlue);
  window.session.stepBack();
  EXPECT_EQ(window.shown(), clWhite);
}

// Each slot names the file its picture came from, and the name moves with
// the picture: step back after another LOAD names the earlier file.
TEST(HistoryCommandTest, EachSlotKnowsTheFileItsPictureWasLoadedFrom) {
  TempFolder folder;
  const std::string first = folder.write("first.bmp", bmpOfSize(2, 2, clWhite));
  const std::string second = folder.write("second.bmp", bmpOfSize(3, 3, kBlue));
  Window window;
  // Reads the slots anew at each call, in the order working, snapshot, initial, which is the order
  // of the lists below.
  const auto names = [&] {
    return std::vector<std::string>{window.working.loadedFrom(), window.snapshot.loadedFrom(),
                                    window.initial.loadedFrom()};
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(), Names({"", "", ""}));
  window.session.load(first, Session::LoadReads::Twice);
  EXPECT_EQ(names(), Names({first, "", first}));
  window.effect(kRed);
  // The edited working picture keeps its file's name, and the snapshot receives the name along
  // with the picture.
  EXPECT_EQ(names(), Names({first, first, first}));
  window.session.load(second, Session::LoadReads::Once);
  // A single read names the initial slot too, while the snapshot goes on naming the earlier file.
  EXPECT_EQ(names(), Names({second, first, second}));
  window.session.stepBack();
  EXPECT_EQ(names(), Names({first, first, second}));
  window.session.initialImage();
  EXPECT_EQ(names(), Names({second, first, second}));
  EXPECT_THROW(window.session.load(folder.path("missing.bmp"), Session::LoadReads::Twice),
               CommandError);
  // The failed load must not leave the name of the missing file behind, since no picture came from
  // it.
  EXPECT_EQ(names(), Names({second, first, second}));

  // A picture put in directly is no file's, nor is the white bitmap an
  // effect makes in an empty slot.
  window.working.assign(TPicture(makeRgbBitmap({{kRed}})));
  EXPECT_EQ(window.working.loadedFrom(), "");
  // A new session is needed, because the working slot above already holds a picture and the effect
  // would edit that one.
  Window fresh;
  fresh.effect(kRed);
  EXPECT_EQ(fresh.working.loadedFrom(), "");
}

TEST(HistoryCommandTest, TheInitialImageIsThePictureAsLoaded) {
  TempFolder folder;
  Window window;
  window.session.load(folder.write("photo.bmp", bmpOfSize(2, 2, clWhite)),
                      Session::LoadReads::Twice);
  window.effect(kRed);
  window.effect(kBlue);
  window.session.initialImage();
  EXPECT_EQ(window.shown(), clWhite);
  // The second effect took its snapshot after the first had painted the pixel red, so the snapshot
  // is one effect behind, while the initial slot was touched by neither. Going back to the initial
  // image leaves that snapshot in place.
  EXPECT_EQ(window.snapshot.Picture().bitmap()->pixel(0, 0), kRed);
}

}  // namespace
