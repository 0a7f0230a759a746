#include "picture/file_io.h"

#include "picture/messages.h"
#include "picture/short_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

[[noreturn]] void streamWriteError() { throw CommandError(std::string(kStreamWriteError)); }

[[noreturn]] void cannotCreate(const std::string& path, int errorNumber) {
  throw CommandError(cannotCreateMessage(path, systemErrorText(errorNumber)));
}

// Writes every byte, through partial writes and interrupted calls. False
// with errno set when the system refuses (a full disk, a file too large).
bool writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool writeContent(int descriptor, const FileContent& content) {
  return writeAll(descriptor, content.head) && writeAll(descriptor, content.body);
}

// Writing into the file itself, for a name that is not a plain file (a
// device such as /dev/null, a pipe) or a link to a file not yet made: there
// is nothing to keep, and renaming over a device would replace it. Also for
// a file whose folder takes no new file beside it.
void writeInPlace(const std::string& path, const FileContent& content) {
  // Without a reader a pipe refuses at once instead of blocking.
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (descriptor < 0) cannotCreate(path, errno);
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  const bool written = writeContent(descriptor, content);
  if (::close(descriptor) != 0 || !written) streamWriteError();
}

std::string temporaryName(const std::filesystem::path& folder) {
  // Shared by every thread that saves; two saves into one folder at the
  // same moment still get two names.
  static std::atomic<std::uint64_t> counter = 0;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::uint64_t mixed =
      (static_cast<std::uint64_t>(now) ^ (std::uint64_t{static_cast<unsigned>(::getpid())} << 32)) +
      0x9E3779B97F4A7C15ull * ++counter;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(mixed));
  return (folder / (std::string(".dapplix-") + suffix + ".tmp")).string();
}

}  // namespace

std::string systemErrorText(int errorNumber) {
  // strerror may share one buffer between threads; strerror_r gives the
  // same text into ours (or its own constant text).
  char buffer[256];
  std::string text = ::strerror_r(errorNumber, buffer, sizeof buffer);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

InputFile::InputFile(const std::string& path) {
  // Not blocking on open keeps a pipe's name from hanging the program.
  m_descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (m_descriptor < 0) throw CommandError(cannotOpenMessage(path, systemErrorText(errno)));
  struct stat status {};
  int failure = 0;
  if (::fstat(m_descriptor, &status) != 0) {
    failure = errno;
  } else if (S_ISDIR(status.st_mode)) {
    failure = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    failure = EINVAL;  // a pipe or device has no size to read by
  }
  if (failure != 0) {
    ::close(m_descriptor);
    throw CommandError(cannotOpenMessage(path, systemErrorText(failure)));
  }
  m_size = static_cast<std::uint64_t>(status.st_size);
}

InputFile::~InputFile() { ::close(m_descriptor); }

void InputFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  while (!out.empty()) {
    const ssize_t count = ::pread(m_descriptor, out.data(), out.size(), static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    // An error, or the file got shorter since it was opened.
    if (count <= 0) throw ShortRead();
    out = out.subspan(static_cast<std::size_t>(count));
    offset += static_cast<std::uint64_t>(count);
  }
}

std::vector<std::uint8_t> InputFile::readAll(std::uint64_t limit, std::string_view tooLarge) const {
  if (m_size > limit) throw CommandError(std::string(tooLarge));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(m_size));
  readAt(0, bytes);
  return bytes;
}

void writeFileAtomically(const std::string& path, const FileContent& content) {
  // Through a symbolic link, the file it names is replaced, as writing into
  // the link would do; a link to no file yet is written through.
  std::string target = path;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      writeInPlace(path, content);
      return;
    }
    target = resolved;
    std::free(resolved);
  }
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) cannotCreate(path, EISDIR);
  if (exists && !S_ISREG(status.st_mode)) {
    writeInPlace(path, content);
    return;
  }
  // Renaming needs only the folder's permission; refuse what creating the
  // file over the old one would have refused.
  if (exists && ::access(target.c_str(), W_OK) != 0) cannotCreate(path, errno);

  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  std::string temporary;
  int descriptor = -1;
  for (int attempt = 0; descriptor < 0; ++attempt) {
    temporary = temporaryName(folder.empty() ? "." : folder);
    // 0666 before the umask, the permissions a new file gets.
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0 || (errno == EEXIST && attempt < 100)) continue;
    // A folder where the user may change a file but not add one: the file
    // is written into, as saving without the replace would.
    if (exists) {
      writeInPlace(path, content);
      return;
    }
    cannotCreate(path, errno);
  }
  // A replaced file keeps its permissions, as it would if written into.
  if (exists) ::fchmod(descriptor, status.st_mode & 07777);

  const bool written = writeContent(descriptor, content);
  // A full disk may show only when the file is closed.
  const bool closed = ::close(descriptor) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    streamWriteError();
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int failure = errno;
    ::unlink(temporary.c_str());
    cannotCreate(path, failure);
  }
}
