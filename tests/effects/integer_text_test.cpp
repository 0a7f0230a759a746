/*
 * Holds parseInteger and readInteger to a table of texts, then parseInteger alone to
 * plainIntegerReading on random texts. In the table both functions share one expected value: where
 * parseInteger gives nothing, readInteger must throw a CommandError that quotes the text.
 */
#include "effects/integer_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "picture/messages.h"
#include "tests/support/plain_integer_text.h"

namespace {

// An empty value means that the text must not convert.
struct Case {
  const char* text;
  std::optional<std::int32_t> value;
};

// GoogleTest finds this by argument-dependent lookup and names a failing row by its text instead
// of its raw bytes.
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
      // FAIL records the failure and returns from the test body, so a text that converts never
      // reaches the message check.
      FAIL() << "converted";
    } catch (const CommandError& error) {
      EXPECT_EQ(error.what(), "'" + std::string(row.text) + "' is not a valid integer value");
    }
  }
}

// Hexadecimal texts fill all 32 bits and a minus then negates with wrap-around: $FFFFFFFF is -1,
// -$FFFFFFFF is 1, and -$80000000 stays the least value. Cases are named by index, since test
// names can't hold characters such as $ or a space.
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

// Texts of the rule's pieces in random order and number, with every digit
// and letter a prefix or hexadecimal number may hold and some it may not,
// held to the plain reading of the rule.
TEST(IntegerTextTest, AgreesWithThePlainReadingOnRandomTexts) {
  // Entries 8 to 15 must stay the single digits, because the pick below counts on their places.
  // The characters / : @ ` and g, G border the digit and letter ranges in ASCII.
  const std::string_view pieces[] = {
      " ", "+", "-", "$", "x",          "X",          "0x",       "0X",       "0",
      "1", "7", "9", "a", "f",          "A",          "F",        "g",        "G",
      "/", ":", "@", "`", "2147483647", "2147483648", "FFFFFFFF", "80000000", "\t"};
  std::uint64_t state = 1;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the remainders below are
    // taken from the high 31.
    return state >> 33;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Zero to five pieces, so the empty text comes up too.
    const auto count = next() % 6;
    for (std::uint64_t piece = 0; piece < count; ++piece) {
      // Digits far more often than anything else, so that many texts convert.
      const std::uint64_t pick = next() % 40;
      text += pick < std::size(pieces) ? pieces[pick] : pieces[8 + next() % 8];
    }
    ASSERT_EQ(parseInteger(text), plainIntegerReading(text)) << '"' << text << '"';
  }
}

}  // namespace
