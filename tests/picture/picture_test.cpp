/*
 * Runs a table of messages through errorBoxText, which adds a full stop only when the last
 * character sorts after '.'.
 */
#include "picture/picture.h"

#include <gtest/gtest.h>

#include "picture/messages.h"

namespace {

TEST(ErrorBoxTextTest, AddsAFullStopAfterCharactersThatSortAfterIt) {
  struct Case {
    const char* message;
    const char* shown;
  };
  // ')' is 0x29 and '-' 0x2D, below '.' at 0x2E; '7' is 0x37, above it.
  const Case cases[] = {
      {"'x' is not a valid integer value", "'x' is not a valid integer value."},
      {"Unknown picture file extension (.png)", "Unknown picture file extension (.png)"},
      {"Stream read error", "Stream read error."},
      {"ends in a stop.", "ends in a stop."},
      {"ends in a dash-", "ends in a dash-"},
      {"ends in a digit 7", "ends in a digit 7."},
      {"", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(errorBoxText(row.message), row.shown);
  }
}

}  // namespace
