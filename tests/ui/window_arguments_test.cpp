/*
 * Runs a table of argument lists through readWindowArguments and compares the action and the file
 * or refusal reason it gives. The rows cover plain files, the -- separator, help and version, and
 * refusals, including which answer wins when several apply.
 */
#include "ui/window_arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Action = WindowArguments::Action;

TEST(WindowArgumentsTest, ReadsOneFileHelpVersionAndRefusesTheRest) {
  struct Row {
    const char* name;
    // The views point at string literals, which last as long as the program.
    std::vector<std::string_view> arguments;
    Action action;
    // The reason when action is Refuse, otherwise the file; empty where no file is expected.
    std::string fileOrReason;
  };
  const Row rows[] = {
      {"nothing", {}, Action::Run, ""},
      {"a file", {"photo.bmp"}, Action::Run, "photo.bmp"},
      {"a lone dash is a file name", {"-"}, Action::Run, "-"},
      {"-- ends the options", {"--", "-x.bmp"}, Action::Run, "-x.bmp"},
      {"help after -- is a file", {"--", "--help"}, Action::Run, "--help"},
      {"--help", {"--help"}, Action::Help, ""},
      {"-h", {"-h"}, Action::Help, ""},
      {"--version", {"--version"}, Action::Version, ""},
      // Before Qt has taken its options out, help still answers.
      {"help among Qt's options", {"-platform", "offscreen", "--help"}, Action::Help, ""},
      {"help beside an unknown option", {"--bogus", "--version"}, Action::Version, ""},
      {"an unknown option",
       {"a.bmp", "--bogus"},
       Action::Refuse,
       "unknown option '--bogus' (see Dapplix --help)"},
      {"the first unknown option is named",
       {"-x", "-y"},
       Action::Refuse,
       "unknown option '-x' (see Dapplix --help)"},
      {"two files",
       {"a.bmp", "b.bmp"},
       Action::Refuse,
       "one picture at a time, not 2 (see Dapplix --help)"},
  };
  for (const Row& row : rows) {
    // Names the row in a failure message, since EXPECT checks let the loop go on to later rows.
    SCOPED_TRACE(row.name);
    const WindowArguments read = readWindowArguments(row.arguments);
    EXPECT_EQ(read.action, row.action);
    EXPECT_EQ(row.action == Action::Refuse ? read.reason : read.file, row.fileOrReason);
    EXPECT_EQ(read.reason.find('\n'), std::string::npos);  // one line
  }
}

}  // namespace
