#pragma once

#include <span>
#include <string>
#include <string_view>

// The largest side a thumbnail may be asked for: four times the largest of
// the sizes file managers keep (1024).
inline constexpr int kMaxThumbnailSide = 4096;
// A normal thumbnail, the side file managers ask for when they ask for none.
inline constexpr int kDefaultThumbnailSide = 128;

// What the thumbnailer's command line asks for: a thumbnail of `input` in
// the PNG file `output`, the help or version text, or a refusal with its
// one-line reason.
struct ThumbnailerArguments {
  enum class Action { Draw, Help, Version, Refuse };
  Action action = Action::Draw;
  int side = kDefaultThumbnailSide;
  std::string input;
  std::string output;
  std::string reason;  // Refuse: why
};

// -s SIDE (or --size SIDE, --size=SIDE), then the input and the output, as
// a file manager's thumbnailer entry passes them; "--" ends the options.
// --help and --version win wherever they stand before "--".
ThumbnailerArguments readThumbnailerArguments(std::span<const std::string_view> arguments);

std::string thumbnailerHelpText();
std::string thumbnailerVersionText();
