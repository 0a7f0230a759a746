#include "batch/batch_command.h"

#include "batch/graphic_drawing.h"
#include "picture/messages.h"
#include "picture/picture_file.h"

#include <charconv>
#include <cstdio>
#include <ostream>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;

std::uint64_t parseSeed(std::string_view text) {
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw UsageError("--seed takes a whole number from 0 to 18446744073709551615, not '" +
                     std::string(text) + "'");
  }
  return seed;
}

// The value after an option; any text is a value, also one starting with '-'
// (a negative range is a valid parameter).
std::string_view valueOf(std::span<const std::string_view> arguments, std::size_t& at) {
  if (at + 1 >= arguments.size()) throw UsageError(std::string(arguments[at]) + " needs a value");
  return arguments[++at];
}

// Shows the gauge as a line on a terminal, rewritten in place.
class ProgressLine final : public ProgressSink {
 public:
  ProgressLine(std::ostream& out, bool enabled) : m_out(out), m_enabled(enabled) {}

  void setLabel(std::string_view label) { m_label = label; }
  void progressChanged(int progress) override {
    if (!m_enabled) return;
    if (progress == 0) {
      clear();
      return;
    }
    m_out << '\r' << m_label << ": " << progress << '%' << std::flush;
    m_shown = true;
  }
  void clear() {
    if (!m_shown) return;
    m_out << "\r\033[K" << std::flush;
    m_shown = false;
  }

 private:
  std::ostream& m_out;
  bool m_enabled;
  std::string_view m_label;
  bool m_shown = false;
};

std::string jsonString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[7];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          quoted += escaped;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

std::string describe(const TPicture& picture) {
  const auto number = [](std::string_view key, long long value) {
    return ",\"" + std::string(key) + "\":" + std::to_string(value);
  };
  const auto text = [](std::string_view key, std::string_view value) {
    return ",\"" + std::string(key) + "\":" + jsonString(value);
  };
  std::string fields;
  if (const TBitmap* bitmap = picture.bitmap()) {
    const BitmapFileFields& file = bitmap->fileFields();
    fields += text("kind", "bitmap");
    fields += number("width", bitmap->width()) + number("height", bitmap->height());
    fields += number("bitsPerPixel", file.bitsPerPixel);
    fields += number("headerSize", file.headerSize) + number("compression", file.compression);
    fields += text("rowOrder", bitmap->rowOrder() == RowOrder::TopDown ? "top-down" : "bottom-up");
    fields +=
        number("colorTableEntries", static_cast<long long>(bitmap->format().colorTable().size()));
  } else if (const TIcon* icon = picture.icon()) {
    fields += text("kind", "icon");
    fields += number("width", icon->width) + number("height", icon->height);
    fields += number("images", icon->imageCount) + number("shownImage", icon->shown.index);
    fields += text("shownCoding", icon->shown.coding == IconImage::Coding::Png ? "png" : "bmp");
    fields += number("shownBitsPerPixel", icon->shown.bitsPerPixel);
  } else if (const TMetafile* metafile = picture.metafile()) {
    fields += text("kind", "metafile");
    fields += text("format", metafile->enhanced    ? "emf"
                             : metafile->placeable ? "placeable wmf"
                                                   : "wmf");
    fields += number("width", metafile->width) + number("height", metafile->height);
  }
  return fields;
}

// Every pixel's colour as read, as a 24-bit uncompressed bitmap.
TBitmap renderedCopy(const TBitmap& bitmap) {
  const int width = bitmap.width();
  const int height = bitmap.height();
  if (width == 0) return bitmap;
  const auto stride =
      static_cast<std::size_t>(TBitmap::rowStride(static_cast<std::uint64_t>(width), 24));
  PixelRows rows(stride * static_cast<std::size_t>(height));
  bitmap.withPixelReader([&](const auto& pixels) {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* out = rows.data() + static_cast<std::size_t>(height - 1 - y) * stride;
      for (int x = 0; x < width; ++x) {
        const TColor color = pixels.read(x, y);
        out[3 * x] = blueOf(color);
        out[3 * x + 1] = greenOf(color);
        out[3 * x + 2] = redOf(color);
      }
    }
  });
  auto format = std::make_shared<const PixelFormat>(24, std::nullopt, std::vector<TColor>{});
  return TBitmap(width, height, std::move(format), RowOrder::BottomUp, std::move(rows));
}

int runSteps(const RunRequest& request, std::ostream& errors, bool errorsIsTerminal) {
  ProgressLine progress(errors, errorsIsTerminal);
  BatchSession::SlotsRead read{false, false};
  for (const StepCall& call : request.steps) {
    read.snapshot = read.snapshot || call.step->option == "--step-back";
    read.initial = read.initial || call.step->option == "--initial";
  }
  BatchSession session(request.seed, &progress, read);
  try {
    {
      // One read fills both slots: the same picture as the window's two
      // reads give, at half the cost. Nothing else may keep the picture, or
      // the first effect would copy every row to leave it intact.
      const TPicture picture = loadPictureFile(request.input);
      session.slots().working.assign(picture);
      session.slots().initial.assign(picture);
    }
    for (const StepCall& call : request.steps) {
      progress.setLabel(call.step->label);
      call.step->run(session, call.argument);
    }
    if (session.working().Picture().empty()) {
      errors << "dapplix-batch: the working picture is empty (as after a step back with no "
                "effect before it); nothing was written\n";
      return kDone;
    }
    savePictureFile(session.working().Picture(), request.output);
  } catch (const std::exception& failure) {
    progress.clear();
    errors << errorBoxText(failureMessage(failure)) << '\n';
    return kFailed;
  }
  return kDone;
}

int runInfo(const InfoRequest& request, std::ostream& output) {
  int status = kDone;
  for (const std::string& file : request.files) {
    std::string line = "{\"file\":" + jsonString(file);
    try {
      line += describe(loadPictureFile(file));
    } catch (const std::exception& failure) {
      line += ",\"error\":" + jsonString(failureMessage(failure));
      status = kFailed;
    }
    output << line << "}\n";
  }
  return status;
}

int runRender(const RenderRequest& request, std::ostream& errors) {
  try {
    const TPicture picture = loadPictureFile(request.input);
    if (const TBitmap* bitmap = picture.bitmap()) {
      savePictureFile(TPicture(renderedCopy(*bitmap)), request.output);
    } else if (std::optional<TBitmap> drawn = drawGraphic(picture)) {
      savePictureFile(TPicture(std::move(*drawn)), request.output);
    } else {
      errors << "dapplix-batch: this build draws bitmaps only; icons and metafiles need the "
                "window's build\n";
      return kFailed;
    }
  } catch (const std::exception& failure) {
    errors << errorBoxText(failureMessage(failure)) << '\n';
    return kFailed;
  }
  return kDone;
}

// A --colour holds for the --frame steps after it, up to the next --colour;
// one that holds for none would change nothing, which is surely not what
// was meant.
void checkEveryColorIsUsed(std::span<const StepCall> steps) {
  const StepCall* unused = nullptr;
  for (const StepCall& call : steps) {
    if (call.step->option == "--frame") {
      unused = nullptr;
    } else if (call.step->option == "--colour") {
      if (unused != nullptr) {
        throw UsageError("--colour " + unused->argument + " is replaced by --colour " +
                         call.argument + " before any --frame step, so it changes nothing");
      }
      unused = &call;
    }
  }
  if (unused != nullptr) {
    throw UsageError("--colour " + unused->argument +
                     " is followed by no --frame step, so it changes nothing");
  }
}

}  // namespace

BatchRequest parseBatchArguments(std::span<const std::string_view> arguments) {
  if (arguments.empty()) throw UsageError("nothing to do");
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    if (arguments.size() > 1) throw UsageError("--help takes nothing more");
    return HelpRequest{};
  }
  if (arguments[0] == "--info") {
    InfoRequest info;
    // Every argument is a file here; a "--" among them only marks the end
    // of the options, as it does elsewhere.
    bool optionsEnded = false;
    for (const std::string_view argument : arguments.subspan(1)) {
      if (argument == "--" && !optionsEnded) {
        optionsEnded = true;
      } else {
        info.files.emplace_back(argument);
      }
    }
    if (info.files.empty()) throw UsageError("--info needs at least one file");
    return info;
  }

  const bool render = arguments[0] == "--render";
  std::vector<std::string_view> inputs;
  std::optional<std::string_view> output;
  RunRequest run;
  bool optionsEnded = false;
  for (std::size_t at = render ? 1 : 0; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    if (optionsEnded) {
      inputs.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;  // what follows is a file, even a name starting with '-'
    } else if (argument == "-o") {
      if (output) throw UsageError("-o is given twice");
      output = valueOf(arguments, at);
    } else if (argument == "--seed" && !render) {
      if (run.seed) throw UsageError("--seed is given twice");
      run.seed = parseSeed(valueOf(arguments, at));
    } else if (const BatchStep* step = render ? nullptr : findBatchStep(argument)) {
      StepCall call{step, {}};
      if (!step->argument.empty()) call.argument = valueOf(arguments, at);
      if (step->check != nullptr) step->check(call.argument);
      run.steps.push_back(std::move(call));
    } else if (argument.size() > 1 && argument.front() == '-') {
      throw UsageError("unknown option " + std::string(argument));
    } else {
      inputs.push_back(argument);
    }
  }
  if (inputs.size() != 1)
    throw UsageError(inputs.empty() ? "no input file" : "more than one input file");
  if (!output) throw UsageError("no output file (-o OUTPUT)");
  if (render) return RenderRequest{std::string(inputs[0]), std::string(*output)};
  checkEveryColorIsUsed(run.steps);
  run.input = inputs[0];
  run.output = *output;
  return run;
}

std::string usageText() {
  std::string text =
      "Usage:\n"
      "  dapplix-batch INPUT [STEP ...] -o OUTPUT [--seed N]\n"
      "  dapplix-batch --info FILE ...\n"
      "  dapplix-batch --render FILE -o OUTPUT.bmp\n"
      "  dapplix-batch [STEP ...] -o OUTPUT [--seed N] -- INPUT\n"
      "  dapplix-batch --help\n"
      "\n"
      "Loads INPUT (.bmp, .ico, .emf, .wmf), runs the steps in the order given and\n"
      "writes OUTPUT under exactly that name, replacing it only once it is written\n"
      "whole. Steps:\n";
  for (const BatchStep& step : batchSteps()) {
    std::string name = std::string(step.option);
    if (!step.argument.empty()) name += " " + std::string(step.argument);
    name.resize(std::max<std::size_t>(name.size() + 2, 20), ' ');
    text += "  " + name + std::string(step.help) + "\n";
  }
  text +=
      "TEXT is read as the window reads its fields: decimal, or hexadecimal after\n"
      "$, x or 0x. --seed N makes the random draws repeat from run to run; without\n"
      "it they come from the clock. The same seed gives the same picture from one\n"
      "version to the next. A --colour that no --frame step after it uses is\n"
      "refused, as it would change nothing.\n"
      "\n"
      "-- ends the options: every argument after it is a file, so that a name\n"
      "starting with - can be given (dapplix-batch -o out.bmp -- -x.bmp).\n"      "\n"
      "--info prints one line of JSON per file: its kind, size, depth, header size,\n"
      "compression, row order and colour-table entries, or its failure message.\n"
      "--render writes every pixel's colour as read, as a 24-bit BMP file; an icon\n"
      "or a metafile is drawn as the window shows it, over the button-face colour.\n"
      "\n"
      "Exit status: 0 done, 1 a command failed (its message on standard error),\n"
      "2 the command line was not understood.\n";
  return text;
}

int runBatch(const BatchRequest& request, std::ostream& output, std::ostream& errors,
             bool errorsIsTerminal) {
  if (std::holds_alternative<HelpRequest>(request)) {
    output << usageText();
    return kDone;
  }
  if (const auto* run = std::get_if<RunRequest>(&request))
    return runSteps(*run, errors, errorsIsTerminal);
  if (const auto* info = std::get_if<InfoRequest>(&request)) return runInfo(*info, output);
  return runRender(std::get<RenderRequest>(request), errors);
}
