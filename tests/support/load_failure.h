#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/messages.h"
#include "session/session.h"
#include "tests/support/bitmaps.h"
#include "tests/support/temp_folder.h"

// The message LOAD of `bytes`, saved under `name`, fails with, or "" when it
// loads. A failed load must leave both slots and the view as they were.
inline std::string loadFailure(const std::vector<std::uint8_t>& bytes,
                               const std::string& name = "picture.bmp") {
  TempFolder folder;
  Session session;
  PictureSlot& working = session.working();
  const PictureSlot& snapshot = session.snapshot();
  PictureSlot& initial = session.initial();
  const TPicture before(makeRgbBitmap({{rgbColor(0xFF, 0, 0), rgbColor(0, 0xFF, 0)}}));
  working.assign(before);
  initial.assign(before);
  try {
    session.load(folder.write(name, bytes), Session::LoadReads::Twice);
  } catch (const CommandError& error) {
    EXPECT_TRUE(working.Picture().bitmap()->sharesRowsWith(*before.bitmap()));
    EXPECT_TRUE(initial.Picture().bitmap()->sharesRowsWith(*before.bitmap()));
    EXPECT_TRUE(snapshot.Picture().empty());
    EXPECT_EQ(working.viewWidth(), 2);
    return error.what();
  }
  return "";
}
