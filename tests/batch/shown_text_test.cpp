// Names and values as the tool shows them on standard error. The quoted
// forms are what GNU ls --quoting-style=shell-escape-always prints for the
// same bytes, and what bash reads back as those bytes.
#include "batch/shown_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownTextTest, NamesThatCouldDriveTheTerminalAreQuoted) {
  struct Case {
    const char* name;
    std::string text;
    std::string shownName;  // as a name in a message
    std::string quoted;     // as a value in a refusal
  };
  const Case cases[] = {
      {"plain", "scans/a b.bmp", "scans/a b.bmp", "'scans/a b.bmp'"},
      {"UTF-8 text", "\xD0\xBA\xD0\xBE\xD1\x82.bmp", "\xD0\xBA\xD0\xBE\xD1\x82.bmp",
       "'\xD0\xBA\xD0\xBE\xD1\x82.bmp'"},
      {"a quote", "it's.bmp", "it's.bmp", "'it'\\''s.bmp'"},
      {"an escape that clears the screen", "n\x1B[2J.bmp", "'n'$'\\033''[2J.bmp'",
       "'n'$'\\033''[2J.bmp'"},
      {"an escape first", "\x1B]0;title\a", "''$'\\033'']0;title'$'\\a'",
       "''$'\\033'']0;title'$'\\a'"},
      {"a line end and a tab", "a\n\tb", "'a'$'\\n\\t''b'", "'a'$'\\n\\t''b'"},
      {"delete", "x\x7F", "'x'$'\\177'", "'x'$'\\177'"},
      {"a byte that is not UTF-8", "caf\xE9.bmp", "'caf'$'\\351''.bmp'", "'caf'$'\\351''.bmp'"},
      {"a C1 control in UTF-8",
       "a\xC2\x9B"
       "2J",
       "'a'$'\\302\\233''2J'", "'a'$'\\302\\233''2J'"},
      {"a quote beside a control", "'\x01'", "''\\'''$'\\001'\\'''", "''\\'''$'\\001'\\'''"},
      {"empty", "", "", "''"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(shownName(row.text), row.shownName);
    EXPECT_EQ(quotedText(row.text), row.quoted);
  }
}

// The window's messages quote a path in double quotes; where the path
// could drive the terminal, the shell's quoting takes their place, and any
// other such byte becomes '?'.
TEST(ShownTextTest, MessagesShowTheirNamesSafely) {
  const std::string name = "n\x1B[2J.bmp";
  EXPECT_EQ(shownMessage("Cannot open file \"" + name + "\". No such file or directory.", {name}),
            "Cannot open file 'n'$'\\033''[2J.bmp'. No such file or directory.");
  EXPECT_EQ(shownMessage("Cannot open file \"in.bmp\".", {"in.bmp", name}),
            "Cannot open file \"in.bmp\".");
  EXPECT_EQ(shownMessage("a\x1B[31mred\x9B", {}), "a?[31mred?");
}

}  // namespace
