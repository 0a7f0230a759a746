/*
 * Reads a list of names whole into memory, then cuts it at the separator, keeping the names'
 * order. A failed open or read, or a NUL byte in a list of lines, throws UsageError before any
 * name is returned.
 */
#include "batch/input_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "batch/batch_arguments.h"
#include "picture/file_io.h"

namespace {

// The list as a message names it.
std::string listDescription(const std::string& source) {
  return source == "-" ? "standard input" : "'" + source + "'";
}

// The whole list. A named list is opened blocking, so that a pipe's name
// (as a shell's <(find ...) gives) is read as it fills.
std::string readWhole(const std::string& source) {
  const bool standardInput = source == "-";
  const int descriptor =
      standardInput ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  // Saved at once, since the later close may change errno.
  int failure = descriptor < 0 ? errno : 0;
  std::string bytes;
  char buffer[65536];
  while (failure == 0) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    // A signal that interrupts the read is no failure; the read is tried again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) failure = errno;
    if (count <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  // Standard input was not opened here, so it stays open.
  if (descriptor >= 0 && !standardInput) ::close(descriptor);
  if (failure != 0) {
    throw UsageError("--files-from cannot read " + listDescription(source) + ": " +
                     systemErrorText(failure));
  }
  return bytes;
}

}  // namespace

std::vector<std::string> readInputList(const std::string& source, ListSeparator separator) {
  const std::string bytes = readWhole(source);
  const char end = separator == ListSeparator::Nul ? '\0' : '\n';
  if (separator == ListSeparator::LineEnd && bytes.find('\0') != std::string::npos) {
    throw UsageError("--files-from " + listDescription(source) +
                     " holds a NUL byte, which no file name can; names separated by NUL "
                     "bytes need --null");
  }
  std::vector<std::string> names;
  for (std::size_t start = 0; start < bytes.size();) {
    // Without a final separator find gives npos, which min turns into the end of the bytes. For
    // "a\n\nb", start goes 0, 2, 3, 5: "a" is taken, the blank line at 2 is skipped and "b" is
    // kept.
    const std::size_t stop = std::min(bytes.find(end, start), bytes.size());
    if (stop > start) names.push_back(bytes.substr(start, stop - start));
    start = stop + 1;
  }
  return names;
}
