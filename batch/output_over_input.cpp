#include "batch/output_over_input.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <variant>

namespace {

// What a name writes over: an existing file by its device and inode (so
// that hard and symbolic links to it are the same), a name not there yet by
// where it would be made, through every link.
using WrittenOver = std::variant<std::pair<dev_t, ino_t>, std::string>;

WrittenOver writtenOver(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return std::pair{status.st_dev, status.st_ino};
  std::error_code error;
  const std::filesystem::path made = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::absolute(path).lexically_normal().string() : made.string();
}

}  // namespace

void refuseOutputOverInput(const std::string& input, const std::string& output, bool inPlace) {
  if (inPlace || writtenOver(output) != writtenOver(input)) return;
  throw UsageError("-o " + output + " would write over its input " + input +
                   " (--in-place allows writing over the input)");
}

void refuseOutputsOverInputs(const ManyRunRequest& request) {
  std::map<WrittenOver, std::size_t> inputByPlace;
  for (std::size_t position = 0; position < request.inputs.size(); ++position) {
    inputByPlace.emplace(writtenOver(request.inputs[position]), position);
  }
  for (std::size_t position = 0; position < request.inputs.size(); ++position) {
    // Where -O writes the picture: its input's file name in the folder.
    const std::string output = (std::filesystem::path(request.folder) /
                                std::filesystem::path(request.inputs[position]).filename())
                                   .string();
    const auto found = inputByPlace.find(writtenOver(output));
    if (found == inputByPlace.end()) continue;
    const std::size_t over = found->second;
    if (over == position && request.inPlace) continue;
    const std::string& input = request.inputs[over];
    if (over == position) {
      throw UsageError("-O " + request.folder + " would write " + output + " over its input " +
                       input + " (--in-place allows writing over the inputs)");
    }
    throw UsageError("-O " + request.folder + " would write " + output + ", the picture of " +
                     request.inputs[position] + ", over the input " + input);
  }
}
