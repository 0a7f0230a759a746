/*
 * Feeds command lines to readThumbnailerArguments as lists of words and compares the action, size,
 * file names and reason it returns. One table holds the cases and one loop checks them, so a new
 * case is a new row. The test itself starts no process and makes no file; the names in the rows
 * are only text.
 */
#include "thumbnailer/thumbnailer_arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Action = ThumbnailerArguments::Action;

TEST(ThumbnailerArgumentsTest, ReadsTheSizeAndTwoFilesAndRefusesTheRest) {
  struct Row {
    const char* name;
    std::vector<std::string_view> arguments;
    Action action;
    // The defaults let a Help or Version row stop after its action; a Refuse row spells them out
    // to reach its reason.
    int side = 0;
    std::string input = "";
    std::string output = "";
    std::string reason = "";
  };
  const std::string see = " (see dapplix-thumbnailer --help)";
  // The size rows stand on both sides of the limits: 1 and 4096 are read, 0 and 4097 refused. A
  // Draw row that gives no size expects 128, even the one where -s follows -- and so is the
  // input's name. Version wins over a bad size after it: --version -s 0 gives Version, while -s 0
  // with two files is refused.
  const Row rows[] = {
      {"as a thumbnailer entry passes them",
       {"-s", "256", "a.emf", "a.png"},
       Action::Draw,
       256,
       "a.emf",
       "a.png"},
      {"no size: a normal thumbnail", {"a.wmf", "a.png"}, Action::Draw, 128, "a.wmf", "a.png"},
      {"the size after the files",
       {"a.wmf", "a.png", "--size", "1"},
       Action::Draw,
       1,
       "a.wmf",
       "a.png"},
      {"--size=", {"--size=4096", "a.wmf", "a.png"}, Action::Draw, 4096, "a.wmf", "a.png"},
      {"-- ends the options", {"--", "-s", "-x.png"}, Action::Draw, 128, "-s", "-x.png"},
      {"a lone dash is a file name", {"-", "b.png"}, Action::Draw, 128, "-", "b.png"},
      {"--help", {"a.emf", "--help"}, Action::Help},
      {"-h", {"-h"}, Action::Help},
      {"--version", {"--version", "-s", "0"}, Action::Version},
      {"help after -- is a file", {"--", "--help", "x.png"}, Action::Draw, 128, "--help", "x.png"},
      {"no files",
       {"-s", "128"},
       Action::Refuse,
       0,
       "",
       "",
       "give the picture file and the PNG file to write, not 0 files" + see},
      {"one file",
       {"a.emf"},
       Action::Refuse,
       0,
       "",
       "",
       "give the picture file and the PNG file to write, not 1 file" + see},
      {"three files",
       {"a", "b", "c"},
       Action::Refuse,
       0,
       "",
       "",
       "give the picture file and the PNG file to write, not 3 files" + see},
      {"a size of 0",
       {"-s", "0", "a", "b"},
       Action::Refuse,
       0,
       "",
       "",
       "the size is a whole number of pixels from 1 to 4096, not '0'" + see},
      {"too large a size",
       {"-s", "4097", "a", "b"},
       Action::Refuse,
       0,
       "",
       "",
       "the size is a whole number of pixels from 1 to 4096, not '4097'" + see},
      {"a negative size",
       {"-s", "-5", "a", "b"},
       Action::Refuse,
       0,
       "",
       "",
       "the size is a whole number of pixels from 1 to 4096, not '-5'" + see},
      {"a size with more after it",
       {"-s", "12px", "a", "b"},
       Action::Refuse,
       0,
       "",
       "",
       "the size is a whole number of pixels from 1 to 4096, not '12px'" + see},
      {"a size that overflows",
       {"--size=99999999999", "a", "b"},
       Action::Refuse,
       0,
       "",
       "",
       "the size is a whole number of pixels from 1 to 4096, not '99999999999'" + see},
      {"-s last", {"a", "b", "-s"}, Action::Refuse, 0, "", "", "-s needs a value" + see},
      {"an unknown option",
       {"-x", "a", "b"},
       Action::Refuse,
       0,
       "",
       "",
       "unknown option '-x'" + see},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ThumbnailerArguments read = readThumbnailerArguments(row.arguments);
    EXPECT_EQ(read.action, row.action);
    // Size and names are compared for a drawing alone, so the 0 and the empty names in the other
    // rows promise nothing about those fields.
    if (row.action == Action::Draw) {
      EXPECT_EQ(read.side, row.side);
      EXPECT_EQ(read.input, row.input);
      EXPECT_EQ(read.output, row.output);
    }
    // Compared for every row: a line that is understood must leave the reason empty, and a refused
    // one must match word for word, with the pointer to --help at its end.
    EXPECT_EQ(read.reason, row.reason);
  }
}

}  // namespace
