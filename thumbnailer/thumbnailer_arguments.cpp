/*
 * Turns the words of a command line into one ThumbnailerArguments value whose action tells the
 * caller what to do next. A first pass looks only for help and version requests; a second collects
 * the size and file names, and stops at the first mistake. Mistakes come back as ordinary values
 * built by one helper, not as exceptions. Nothing here opens the named files or prints.
 */
#include "thumbnailer/thumbnailer_arguments.h"

#include <charconv>
#include <optional>
#include <vector>

namespace {

ThumbnailerArguments refusal(const std::string& reason) {
  ThumbnailerArguments arguments;
  arguments.action = ThumbnailerArguments::Action::Refuse;
  arguments.reason = reason + " (see dapplix-thumbnailer --help)";
  return arguments;
}

// The whole text must be a number: "12px" stops early at 'p', an empty text or "+5" does not
// parse, and a number too big for int reports an error. "-5" does parse, so the range check is
// what turns it away.
std::optional<int> sideOf(std::string_view text) {
  int side = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (side < 1 || side > kMaxThumbnailSide) return std::nullopt;
  return side;
}

}  // namespace

ThumbnailerArguments readThumbnailerArguments(std::span<const std::string_view> arguments) {
  // This pass does not know which words are option values, so "-s --help" yields the help text,
  // not a refused size.
  for (const std::string_view argument : arguments) {
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") {
      ThumbnailerArguments help;
      help.action = ThumbnailerArguments::Action::Help;
      return help;
    }
    if (argument == "--version") {
      ThumbnailerArguments version;
      version.action = ThumbnailerArguments::Action::Version;
      return version;
    }
  }

  ThumbnailerArguments read;
  std::vector<std::string_view> files;
  bool optionsEnded = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    // A lone "-" counts as a file name, and after "--" so does a name such as "-s".
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::optional<std::string_view> value;
    if (argument == "-s" || argument == "--size") {
      if (at + 1 >= arguments.size()) return refusal(std::string(argument) + " needs a value");
      // Stepping `at` here keeps the loop from reading the value again as a file.
      value = arguments[++at];
    } else if (argument.starts_with("--size=")) {
      // Seven is the length of "--size=", so "--size=256" leaves "256"; "--size=" leaves an empty
      // text, which sideOf refuses.
      value = argument.substr(7);
    } else {
      return refusal("unknown option '" + std::string(argument) + "'");
    }
    const std::optional<int> side = sideOf(*value);
    if (!side) {
      return refusal("the size is a whole number of pixels from 1 to " +
                     std::to_string(kMaxThumbnailSide) + ", not '" + std::string(*value) + "'");
    }
    // A repeated size replaces the earlier one, though each must be valid.
    read.side = *side;
  }
  if (files.size() != 2) {
    return refusal("give the picture file and the PNG file to write, not " +
                   std::to_string(files.size()) + " file" + (files.size() == 1 ? "" : "s"));
  }
  // The action is still the default Draw; copying into strings lets the result outlive the
  // caller's views.
  read.input = files[0];
  read.output = files[1];
  return read;
}

std::string thumbnailerHelpText() {
  return "Usage: dapplix-thumbnailer [-s SIZE] INPUT OUTPUT\n"
         "Draws the picture in INPUT (EMF, WMF, icon or BMP) as Dapplix shows it, fitted\n"
         "into SIZE x SIZE pixels with its aspect kept, and writes it to OUTPUT as PNG,\n"
         "for file managers that make thumbnails. A metafile is drawn at that size; a\n"
         "bitmap or an icon is only made smaller. The file's extension says its kind,\n"
         "or else its first bytes do.\n"
         "\n"
         "  -s, --size SIZE  the thumbnail's largest side in pixels, from 1 to " +
         std::to_string(kMaxThumbnailSide) +
         "; 128 unless given\n"
         "  --help           this text\n"
         "  --version        the version\n"
         "\n"
         "Exits with 0 once OUTPUT is written, with 1 and the reason when the picture\n"
         "cannot be drawn (OUTPUT is then left as it was), and with 2 when the command\n"
         "line is not understood.\n";
}

// DAPPLIX_VERSION has to be a string literal for the three pieces to join.
std::string thumbnailerVersionText() { return "dapplix-thumbnailer " DAPPLIX_VERSION "\n"; }
