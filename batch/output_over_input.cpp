#include "batch/output_over_input.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// Where a name that is not there yet would be made, through every link.
std::string wouldBeMadeAt(const std::string& path) {
  std::error_code error;
  const std::filesystem::path made = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::absolute(path).lexically_normal().string() : made.string();
}

// Whether writing `output` would replace `input`: the same file (the same
// device and inode, also through hard and symbolic links), or the same path
// where neither exists yet.
bool writesOver(const std::string& output, const std::string& input) {
  struct stat inputStatus {};
  struct stat outputStatus {};
  const bool inputExists = ::stat(input.c_str(), &inputStatus) == 0;
  const bool outputExists = ::stat(output.c_str(), &outputStatus) == 0;
  if (inputExists && outputExists) {
    return inputStatus.st_dev == outputStatus.st_dev && inputStatus.st_ino == outputStatus.st_ino;
  }
  return !inputExists && !outputExists && wouldBeMadeAt(input) == wouldBeMadeAt(output);
}

}  // namespace

void refuseOutputOverInput(const std::string& input, const std::string& output, bool inPlace) {
  if (inPlace || !writesOver(output, input)) return;
  throw UsageError("-o " + output + " would write over its input " + input +
                   " (--in-place allows writing over the input)");
}

void refuseOutputsOverInputs(const ManyRunRequest& request) {
  std::map<FileIdentity, std::size_t> inputByFile;
  std::map<std::string, std::size_t> missingInputByPath;
  for (std::size_t position = 0; position < request.inputs.size(); ++position) {
    const std::string& input = request.inputs[position];
    struct stat status {};
    if (::stat(input.c_str(), &status) == 0) {
      inputByFile.emplace(FileIdentity{status.st_dev, status.st_ino}, position);
    } else {
      missingInputByPath.emplace(wouldBeMadeAt(input), position);
    }
  }
  for (std::size_t position = 0; position < request.inputs.size(); ++position) {
    // Where -O writes the picture: its input's file name in the folder.
    const std::string output = (std::filesystem::path(request.folder) /
                                std::filesystem::path(request.inputs[position]).filename())
                                   .string();
    std::optional<std::size_t> over;
    struct stat status {};
    if (::stat(output.c_str(), &status) == 0) {
      if (const auto found = inputByFile.find({status.st_dev, status.st_ino});
          found != inputByFile.end()) {
        over = found->second;
      }
    } else if (!missingInputByPath.empty()) {
      if (const auto found = missingInputByPath.find(wouldBeMadeAt(output));
          found != missingInputByPath.end()) {
        over = found->second;
      }
    }
    if (!over || (*over == position && request.inPlace)) continue;
    const std::string& input = request.inputs[*over];
    if (*over == position) {
      throw UsageError("-O " + request.folder + " would write " + output + " over its input " +
                       input + " (--in-place allows writing over the inputs)");
    }
    throw UsageError("-O " + request.folder + " would write " + output + ", the picture of " +
                     request.inputs[position] + ", over the input " + input);
  }
}
