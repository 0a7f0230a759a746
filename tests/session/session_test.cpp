#include "session/session.h"

#include <gtest/gtest.h>

#include <functional>

#include "effects/lines.h"
#include "effects/rough_frame.h"
#include "effects/scatter_points.h"
#include "picture/messages.h"
#include "session/session_command.h"
#include "tests/support/bitmaps.h"

namespace {

using Pixels = std::vector<std::vector<TColor>>;

TEST(SessionTest, StartsAsTheWindowStarts) {
  Session session;
  for (PictureSlot* slot : {&session.working(), &session.snapshot(), &session.initial()}) {
    EXPECT_TRUE(slot->Picture().empty());
  }
  EXPECT_EQ(session.working().viewWidth(), 25);
  EXPECT_EQ(session.working().viewHeight(), 24);
  EXPECT_EQ(session.gauge().Progress(), 0);
  EXPECT_EQ(session.selectedColor(), clBlack);

  // The working view takes each picture's size; the hidden views keep 6 x 6.
  const TPicture picture(TBitmap::blank(40, 30));
  for (PictureSlot* slot : {&session.working(), &session.snapshot(), &session.initial()}) {
    slot->assign(picture);
  }
  EXPECT_EQ(session.working().viewWidth(), 40);
  EXPECT_EQ(session.working().viewHeight(), 30);
  for (PictureSlot* slot : {&session.snapshot(), &session.initial()}) {
    EXPECT_EQ(slot->viewWidth(), 6);
    EXPECT_EQ(slot->viewHeight(), 6);
    // Putting a picture into a hidden slot copies no pixels: the slot refers to the same rows as
    // the picture it was given.
    EXPECT_TRUE(slot->Picture().bitmap()->sharesRowsWith(*picture.bitmap()));
  }
}

TEST(SessionTest, ASlotNothingReadsDropsWhatIsPutIntoIt) {
  const TPicture picture(TBitmap::blank(4, 3));
  // Only the initial slot is marked as read here, so the two slots must treat the same picture
  // differently: the snapshot stays empty and the initial one keeps it.
  Session session(std::make_unique<ClockRandomSource>(), {.snapshot = false, .initial = true});
  session.snapshot().assign(picture);
  session.initial().assign(picture);
  EXPECT_TRUE(session.snapshot().Picture().empty());
  EXPECT_FALSE(session.initial().Picture().empty());
}

// Each effect's command runs that effect on the session's slots, with the
// text it is given and, for the frame, the session's colour: the same draws
// from the same seed leave the same pixels.
TEST(SessionCommandTest, EffectCommandsRunTheirEffectWithTheTextGiven) {
  // Red, as the low byte of a TColor is red. It differs from the black a session starts with, so
  // the frame case depends on the colour set below.
  constexpr TColor kFrame = 0x0000FF;
  struct Case {
    CommandId id;
    const char* text;
    // Calls the effect directly with the same text as the case, so it gives the expected pixels
    // without going through the command table.
    std::function<void(const EffectTarget&)> effect;
  };
  const Case cases[] = {
      {CommandId::ScatterPoints, "3",
       [](const EffectTarget& target) { scatterPoints(target, "3"); }},
      {CommandId::Lines, "4", [](const EffectTarget& target) { drawLines(target, "4"); }},
      {CommandId::RoughFrame, "5",
       [&](const EffectTarget& target) { roughFrame(target, kFrame, "5"); }},
  };
  // Tiles of 4 x 5 pixels, with red changing across and blue changing down. Pixel (6, 12) gets 1 *
  // 0x400000 + 2 * 0x40 = 0x400080, which is red 0x40 and blue 0x80. At x = 16 the product is
  // 0x1000000, of which a 24-bit pixel keeps only zeros, so red starts again from 0.
  const TPicture original(makeBitmap({30, 20, 24}, [](int x, int y) {
    return static_cast<std::uint32_t>(x / 4 * 0x400000 + y / 5 * 0x40);
  }));
  for (const Case& row : cases) {
    const SessionCommand& command = sessionCommand(row.id);
    SCOPED_TRACE(command.name);
    EXPECT_EQ(command.argument, CommandArgument::Text);

    Session bySession(std::make_unique<ClockRandomSource>(17));
    bySession.working().assign(original);
    bySession.setSelectedColor(kFrame);
    command.run(bySession, row.text);

    // The seed must equal the one above, and each case needs new sessions: draws left over from an
    // earlier case would put the two random sequences out of step.
    Session direct(std::make_unique<ClockRandomSource>(17));
    direct.working().assign(original);
    row.effect(direct.effectTarget());

    EXPECT_EQ(pixelsOf(*bySession.working().Picture().bitmap()),
              pixelsOf(*direct.working().Picture().bitmap()));
    // Without this, a command and an effect that both left the picture alone would pass the
    // comparison above.
    EXPECT_NE(pixelsOf(*bySession.working().Picture().bitmap()), pixelsOf(*original.bitmap()));
    // The test never fills the snapshot itself, so the original found there was saved by running
    // the command, before the effect changed the working picture.
    EXPECT_EQ(pixelsOf(*bySession.snapshot().Picture().bitmap()), pixelsOf(*original.bitmap()));
  }
}

// The history commands bring back the slot they say they read; no other
// command reads a slot back.
TEST(SessionCommandTest, HistoryCommandsBringBackTheSlotTheyRead) {
  // The two pictures differ in both size and colour, so a command that brought back the wrong slot
  // could not pass.
  const TPicture older(makeRgbBitmap({{0x00FF00}}));
  const TPicture loaded(makeRgbBitmap({{0x0000FF, 0x0000FF}}));
  struct Case {
    CommandId id;
    bool readsSnapshot;
    bool readsInitial;
    Pixels shown;
  };
  const Case cases[] = {
      {CommandId::StepBack, true, false, {{0x00FF00}}},
      {CommandId::InitialImage, false, true, {{0x0000FF, 0x0000FF}}},
  };
  for (const Case& row : cases) {
    const SessionCommand& command = sessionCommand(row.id);
    SCOPED_TRACE(command.name);
    EXPECT_EQ(command.argument, CommandArgument::None);
    EXPECT_EQ(command.reads.snapshot, row.readsSnapshot);
    EXPECT_EQ(command.reads.initial, row.readsInitial);
    // The working slot is left empty, so the pixels compared below can only have come from one of
    // the two history slots.
    Session session;
    session.snapshot().assign(older);
    session.initial().assign(loaded);
    command.run(session, "");
    EXPECT_EQ(pixelsOf(*session.working().Picture().bitmap()), row.shown);
  }
  for (const SessionCommand& command : sessionCommands()) {
    if (command.id == CommandId::StepBack || command.id == CommandId::InitialImage) continue;
    EXPECT_FALSE(command.reads.snapshot || command.reads.initial) << command.name;
  }
}

// A colour is named as the colour list names it, in any case, or given as
// $00BBGGRR or #RRGGBB; a system colour stays a reference, looked up when
// the frame is drawn.
TEST(SessionCommandTest, TheColourCommandSetsTheSessionsColour) {
  struct Case {
    const char* text;
    std::optional<TColor> color;
  };
  const Case cases[] = {
      {"clRed", 0x0000FF},
      {"clBtnFace", systemColor(0x0F)},
      {"$0000FF00", 0x00FF00},
      {"$FF000005", systemColor(0x05)},
      {"clred", 0x0000FF},
      {"CLBTNFACE", systemColor(0x0F)},
      {"cl3ddkshadow", systemColor(0x15)},
      {"#FF0000", 0x0000FF},
      {"#12aB3c", 0x3CAB12},
      {"clPink", std::nullopt},     // not in the list
      {"cl Red", std::nullopt},     // a name is spelt whole
      {"123", std::nullopt},        // a value needs its $ or #
      {"#FF00", std::nullopt},      // six digits, no fewer
      {"#FF000000", std::nullopt},  // nor more
      {"#-FFFFF", std::nullopt},
      {"# FFFFF", std::nullopt},
      {"#GG0000", std::nullopt},
      {"$", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
  };
  const SessionCommand& command = sessionCommand(CommandId::FrameColor);
  EXPECT_EQ(command.argument, CommandArgument::ColorName);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parseColorArgument(row.text), row.color);
    Session session;
    session.setSelectedColor(0x00FF00);
    if (!row.color) {
      // A caller that did not check the name first gets a message, and the
      // colour stays.
      try {
        command.run(session, row.text);
        ADD_FAILURE() << "an unknown colour was taken";
      } catch (const CommandError& error) {
        EXPECT_EQ(error.what(), "'" + std::string(row.text) +
                                    "' is not a colour list name such as clRed or clBtnFace, "
                                    "nor a colour value #RRGGBB or $00BBGGRR");
      }
      EXPECT_EQ(session.selectedColor(), 0x00FF00);
      continue;
    }
    command.run(session, row.text);
    EXPECT_EQ(session.selectedColor(), *row.color);
  }
}

TEST(SessionTest, RefusesToGoWithoutARandomSource) {
  // A null source is refused when it is handed over, both at construction and on replacement,
  // rather than at the first draw from it.
  EXPECT_THROW(Session(nullptr), std::invalid_argument);
  Session session;
  EXPECT_THROW(session.setRandomSource(nullptr), std::invalid_argument);
}

TEST(SessionCommandTest, CommandsAreFoundByIdAndByName) {
  for (const SessionCommand& command : sessionCommands()) {
    SCOPED_TRACE(command.name);
    // Compares addresses, not contents: both lookups must return the table's own entry. This also
    // keeps ids and names unique, since two entries sharing one would get the same address back
    // and one of them would fail.
    EXPECT_EQ(&sessionCommand(command.id), &command);
    EXPECT_EQ(findSessionCommand(command.name), &command);
  }
  // An unknown name gives a null pointer rather than an exception, so a caller has to test the
  // result before using it.
  EXPECT_EQ(findSessionCommand("blur"), nullptr);
  EXPECT_EQ(findSessionCommand("--scatter"), nullptr);
}

}  // namespace
