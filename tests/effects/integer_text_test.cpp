/*
 * Runs a table of texts through both ways of reading an integer: parseInteger, which gives an
 * empty optional on bad text, and readInteger, which throws a CommandError quoting the text. Each
 * row is checked against both, so the two must agree on what converts.
 */
#include "effects/integer_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "picture/messages.h"

namespace {

struct Case {
  const char* text;
  std::optional<std::int32_t> value;
};

// The quotes make leading and trailing blanks visible in a failure, as in " 7" and "7 ".
void PrintTo(const Case& row, std::ostream* out) { *out << '"' << row.text << '"'; }

class IntegerTextTest : public testing::TestWithParam<Case> {};

TEST_P(IntegerTextTest, ConvertsOrFails) {
  const Case& row = GetParam();
  EXPECT_EQ(parseInteger(row.text), row.value);
  if (row.value) {
    EXPECT_EQ(readInteger(row.text), *row.value);
  } else {
    try {
      readInteger(row.text);
      // Reached only if nothing was thrown; without it a text wrongly accepted would pass
      // unnoticed.
      FAIL() << "converted";
    } catch (const CommandError& error) {
      EXPECT_EQ(error.what(), "'" + std::string(row.text) + "' is not a valid integer value");
    }
  }
}

// Hex digits fill 32 bits and are read as signed, so $FFFFFFFF is -1 and -$FFFFFFFF is 1, while
// decimal text must fit the signed range. Tests are named by index because the texts hold
// characters that gtest does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerTextTest,
    testing::Values(
        Case{"3", 3}, Case{" 7", 7}, Case{"   +7", 7}, Case{"-2", -2}, Case{"007", 7},
        Case{"-0", 0}, Case{"2147483647", 2147483647}, Case{"-2147483648", -2147483647 - 1},
        Case{"00000000002147483647", 2147483647}, Case{"$10", 16}, Case{"x10", 16}, Case{"X10", 16},
        Case{"0x10", 16}, Case{"0X10", 16}, Case{"$aBcD", 0xABCD}, Case{"-$10", -16},
        Case{"+0x10", 16}, Case{"$FFFFFFFF", -1}, Case{"-$FFFFFFFF", 1},
        Case{"$80000000", -2147483647 - 1}, Case{"-$80000000", -2147483647 - 1},
        Case{"$0000000000FF", 255},
        // What does not convert.
        Case{"", std::nullopt}, Case{" ", std::nullopt}, Case{"2147483648", std::nullopt},
        Case{"-2147483649", std::nullopt}, Case{"99999999999999999999", std::nullopt},
        Case{"3a", std::nullopt}, Case{"7 ", std::nullopt}, Case{"1.5", std::nullopt},
        Case{"-", std::nullopt}, Case{"+", std::nullopt}, Case{"$", std::nullopt},
        Case{"0x", std::nullopt}, Case{"-x", std::nullopt}, Case{"$100000000", std::nullopt},
        Case{"$G", std::nullopt}, Case{"+-1", std::nullopt}, Case{"- 1", std::nullopt},
        Case{"\t1", std::nullopt}, Case{"$-1", std::nullopt}, Case{"0x$1", std::nullopt},
        Case{"1e3", std::nullopt}, Case{"три", std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace
