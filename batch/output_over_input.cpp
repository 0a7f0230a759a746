#include "batch/output_over_input.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "batch/many_run.h"
#include "batch/shown_text.h"

namespace {

// What a name writes over: an existing file by its device and inode (so
// that hard and symbolic links to it are the same), a name not there yet by
// where it would be made, through every link.
using WrittenOver = std::variant<std::pair<dev_t, ino_t>, std::string>;

WrittenOver writtenOver(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return std::pair{status.st_dev, status.st_ino};
  // Made absolute first: a relative name none of whose parts exists yet
  // would come back as it was given.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const std::filesystem::path made = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : made.string();
}

}  // namespace

void refuseOutputOverInput(const std::string& input, const std::string& output, bool inPlace) {
  if (inPlace || writtenOver(output) != writtenOver(input)) return;
  throw UsageError("-o " + shownName(output) + " would write over its input " + shownName(input) +
                   " (--in-place allows writing over the input)");
}

void refuseOutputsOverInputs(const ManyRunRequest& request) {
  std::map<WrittenOver, std::size_t> inputByPlace;
  for (std::size_t position = 0; position < request.inputs.size(); ++position) {
    inputByPlace.emplace(writtenOver(request.inputs[position]), position);
  }
  for (std::size_t position = 0; position < request.inputs.size(); ++position) {
    const std::string& picture = request.inputs[position];
    const std::string output = pictureOutput(request, position);
    const auto found = inputByPlace.find(writtenOver(output));
    if (found == inputByPlace.end()) continue;
    const std::size_t over = found->second;
    if (over == position && request.inPlace) continue;
    const std::string& input = request.inputs[over];
    if (!request.folder) {
      throw UsageError("--in-place would write " + shownName(input) + " twice, as " +
                       shownName(picture) + " is the same file");
    }
    const std::string folder = "-O " + shownName(*request.folder);
    if (over == position) {
      throw UsageError(folder + " would write " + shownName(output) + " over its input " +
                       shownName(input) + " (--in-place allows writing over the inputs)");
    }
    throw UsageError(folder + " would write " + shownName(output) + ", the picture of " +
                     shownName(picture) + ", over the input " + shownName(input));
  }
}
