/*
 * Reads a list of picture names in blocks and splits it at the chosen separator while it arrives,
 * so the whole text is never held at once. A name cut by the end of a block is kept in the reader
 * and continued by the next one. Once the input ends, the reader is finished exactly once and
 * hands over its names. Limits and read failures end the reading with a UsageError that names the
 * list.
 */
#include "batch/input_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "batch/batch_arguments.h"
#include "batch/shown_text.h"
#include "picture/file_io.h"

namespace {

// The list as a message names it.
std::string listDescription(const std::string& source) {
  return source == "-" ? "standard input" : quotedText(source);
}

// Takes the list's bytes as they are read, keeping only the names.
class ListReader {
 public:
  ListReader(const std::string& source, ListSeparator separator)
      : m_source(source), m_separator(separator) {}

  void take(std::string_view bytes) {
    // Separators and empty names count towards this limit too.
    m_bytesRead += bytes.size();
    if (m_bytesRead > kMaxListBytes) {
      refuse("is longer than " + std::to_string(kMaxListBytes >> 20) +
             " MiB; split it between several runs");
    }
    if (m_separator == ListSeparator::LineEnd && bytes.find('\0') != std::string_view::npos) {
      refuse(
          "holds a NUL byte, which no file name can; names separated by NUL bytes need "
          "--null");
    }
    const char end = m_separator == ListSeparator::Nul ? '\0' : '\n';
    while (!bytes.empty()) {
      if (m_name.empty()) {
        // Empty names, passed over a run at a time.
        const std::size_t empty = std::min(bytes.find_first_not_of(end), bytes.size());
        m_position += empty;
        bytes.remove_prefix(empty);
        if (bytes.empty()) return;
      }
      const std::size_t stop = std::min(bytes.find(end), bytes.size());
      // Checked before appending, so m_name never grows past the limit, even when a name spans
      // many blocks.
      if (m_name.size() + stop > kMaxListedNameBytes) {
        refuse(std::string(m_separator == ListSeparator::Nul ? "name " : "line ") +
               std::to_string(m_position + 1) + " is longer than " +
               std::to_string(kMaxListedNameBytes) + " bytes, which no file name can be");
      }
      m_name.append(bytes.substr(0, stop));
      // No separator in the rest of this block: the name stays open for the next call or for
      // finish().
      if (stop == bytes.size()) return;
      endName();
      bytes.remove_prefix(stop + 1);
    }
  }

  std::vector<std::string> finish() {
    // Takes a last name that has no separator after it; after a closing separator m_name is empty
    // and nothing is added.
    endName();
    return std::move(m_names);
  }

 private:
  void endName() {
    ++m_position;
    if (m_name.empty()) return;
    if (m_names.size() == kMaxListedNames) {
      refuse("names more than " + std::to_string(kMaxListedNames) +
             " pictures; split it between several runs");
    }
    m_names.push_back(std::move(m_name));
    // A moved-from string has no specified content, and take() relies on an empty one at the start
    // of a name.
    m_name.clear();
  }

  [[noreturn]] void refuse(const std::string& why) const {
    throw UsageError("--files-from " + listDescription(m_source) + " " + why);
  }

  const std::string& m_source;
  ListSeparator m_separator;
  std::uint64_t m_bytesRead = 0;
  std::size_t m_position = 0;
  std::string m_name;
  std::vector<std::string> m_names;
};

}  // namespace

std::vector<std::string> readInputList(const std::string& source, ListSeparator separator) {
  const bool standardInput = source == "-";
  // A named list is opened blocking, so that a pipe's name (as a shell's
  // <(find ...) gives) is read as it fills.
  const int descriptor =
      standardInput ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  // errno is saved at once, before a later call can change it; zero means no failure so far.
  int failure = descriptor < 0 ? errno : 0;
  ListReader reader(source, separator);
  const auto closeList = [&] {
    if (descriptor >= 0 && !standardInput) ::close(descriptor);
  };
  try {
    char buffer[65536];
    while (failure == 0) {
      const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
      // A signal interrupted the read before any data came, so it is tried again.
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) failure = errno;
      if (count <= 0) break;
      reader.take(std::string_view(buffer, static_cast<std::size_t>(count)));
    }
  } catch (...) {
    closeList();
    throw;
  }
  closeList();
  // A read error part way discards the names already collected, so a cut-off list is never run as
  // if it were complete.
  if (failure != 0) {
    throw UsageError("--files-from cannot read " + listDescription(source) + ": " +
                     systemErrorText(failure));
  }
  return reader.finish();
}
