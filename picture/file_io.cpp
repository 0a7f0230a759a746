#include "picture/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "picture/messages.h"
#include "picture/short_read.h"
#include "picture/temporary_name.h"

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

// Reserves the blocks for `size` bytes of the open file before any of its
// bytes change, so that a full disk refuses the save while the old file is
// still whole. The reservation does not change the file's size.
bool reserveSpace(int descriptor, const struct stat& before, std::uint64_t size) {
  if (size == 0) return true;
  int result;
  do {
    result = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  const auto oldSize = static_cast<std::uint64_t>(before.st_size);
  if (errno == EOPNOTSUPP) {
    // A file system that reserves nothing on request: zeros written past the
    // old end take the space. The old bytes are never touched.
    if (size <= oldSize) return true;
    if (::posix_fallocate(descriptor, before.st_size, static_cast<off_t>(size - oldSize)) == 0)
      return true;
    ::ftruncate(descriptor, before.st_size);
    return false;
  }
  // Blocks taken before the refusal are given back; the bytes and the size
  // stay as they were.
  struct stat after {};
  if (::fstat(descriptor, &after) == 0 && after.st_blocks > before.st_blocks) {
    ::ftruncate(descriptor, before.st_size);
  }
  return false;
}

}  // namespace

// Writing into the file itself, for a name that is not a plain file (a
// device such as /dev/null, a pipe) or a link to a file not yet made: there
// is nothing to keep, and renaming over a device would replace it. Also for
// a file whose folder takes no new file beside it: its new size is reserved
// first and the old bytes are overwritten only once that is done, so a full
// disk leaves the old file whole. A program killed while writing leaves it
// partly written; nothing can prevent that without a second file.
void writeFileInPlace(const std::string& path, const FileContent& content) {
  // Without a reader a pipe refuses at once instead of blocking. Not
  // truncated here: the old bytes stay until the space for the new is had.
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (descriptor < 0) cannotCreate(path, errno);
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  struct stat status {};
  const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  if (regular && !reserveSpace(descriptor, status, content.size())) {
    ::close(descriptor);
    streamWriteError();
  }
  bool written = writeContent(descriptor, content);
  if (written && regular && content.size() < static_cast<std::uint64_t>(status.st_size)) {
    written = ::ftruncate(descriptor, static_cast<off_t>(content.size())) == 0;
  }
  if (::close(descriptor) != 0 || !written) streamWriteError();
}

namespace {

// A new file that takes an old one's name is put on the disk first: a
// power cut after the rename could otherwise leave the name on a file whose
// blocks were never written, and the old picture gone. A file system that
// cannot sync has nothing to put there.
bool writtenForReplace(int descriptor) {
  return ::fdatasync(descriptor) == 0 || errno == EINVAL || errno == EROFS;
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

// Makes a file under a fresh temporary name in `folder` with `make`, which
// gives 0 or the error number, trying other names while one is taken. The
// name is listed for the signal handler from right before the file can
// exist. Gives 0, with `temporary` holding the name, or the error.
int makeUnderTemporaryName(const std::string& folder, std::optional<TemporaryName>& temporary,
                           const std::function<int(const std::string& name)>& make) {
  for (int attempt = 0;; ++attempt) {
    temporary.emplace(temporaryName(folder));
    temporary->aboutToMake();
    const int failure = make(temporary->path());
    if (failure == 0) {
      temporary->made();
      return 0;
    }
    temporary->forget();
    if (failure != EEXIST || attempt >= 100) return failure;
  }
}

// Fills a new file that is to take the target's name: the permissions of
// the file it replaces (as if written into), the bytes, and for a
// replacement, the bytes on the disk.
bool fillNewFile(int descriptor, const struct stat* replaced, const FileContent& content) {
  if (replaced != nullptr) ::fchmod(descriptor, replaced->st_mode & 07777);
  return writeContent(descriptor, content) &&
         (replaced == nullptr || writtenForReplace(descriptor));
}

// Links the open unnamed file into the file system as `name`. Through /proc
// any user may; without /proc, only where the system lets this user link a
// descriptor. Gives 0 or the error number.
int linkUnnamed(int descriptor, const std::string& name) {
  char procPath[32];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", descriptor);
  if (::linkat(AT_FDCWD, procPath, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

// Gives the written unnamed file its name. Linking cannot replace a name,
// so over an old file it takes a temporary name and is renamed over the old
// file at once: two system calls, between which only kill -9 leaves that
// name (the signals the program catches remove it). Where no file of the
// name exists, the link itself is the one step. False, with nothing named,
// when it cannot be linked at all.
bool nameUnnamed(int descriptor, const std::string& folder, const std::string& target,
                 const std::string& path, bool replacing) {
  if (!replacing) {
    const int failure = linkUnnamed(descriptor, target);
    if (failure == 0) {
      if (::close(descriptor) != 0) {
        ::unlink(target.c_str());
        streamWriteError();
      }
      return true;
    }
    // EEXIST: a file of that name came meanwhile, and is replaced below.
    if (failure != EEXIST) return false;
  }
  std::optional<TemporaryName> temporary;
  const auto link = [descriptor](const std::string& name) { return linkUnnamed(descriptor, name); };
  if (makeUnderTemporaryName(folder, temporary, link) != 0) return false;
  const bool closed = ::close(descriptor) == 0;
  const int renamed = closed ? ::rename(temporary->path().c_str(), target.c_str()) : -1;
  const int failure = errno;
  if (renamed != 0) ::unlink(temporary->path().c_str());
  temporary->forget();
  if (!closed) streamWriteError();
  if (renamed != 0) cannotCreate(path, failure);
  return true;
}

// Writes the new file without a name, in the target's folder, and names it
// only once it is whole: a program killed while writing leaves nothing. False
// when the folder or the system makes no unnamed file (a file system that
// knows no such files, a folder the user may not add to), before anything is
// written.
bool writeUnnamed(const std::string& folder, const std::string& target, const struct stat* replaced,
                  const FileContent& content, const std::string& path) {
  // 0666 before the umask, the permissions a new file gets.
  const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor < 0) return false;
  if (!fillNewFile(descriptor, replaced, content)) {
    ::close(descriptor);
    streamWriteError();
  }
  if (nameUnnamed(descriptor, folder, target, path, replaced != nullptr)) return true;
  ::close(descriptor);
  return false;
}

// The same through a named temporary file, where no unnamed one can be
// made. Its name is listed for the signal handler until it is renamed.
void writeNamed(const std::string& folder, const std::string& path, const std::string& target,
                const struct stat* replaced, const FileContent& content) {
  std::optional<TemporaryName> temporary;
  int descriptor = -1;
  const int failure = makeUnderTemporaryName(folder, temporary, [&](const std::string& name) {
    // 0666 before the umask, the permissions a new file gets.
    descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return descriptor >= 0 ? 0 : errno;
  });
  if (failure != 0) {
    // A folder where the user may change a file but not add one: the file
    // is written into, as saving without the replace would.
    if (replaced != nullptr) {
      writeFileInPlace(path, content);
      return;
    }
    cannotCreate(path, failure);
  }

  const bool written = fillNewFile(descriptor, replaced, content);
  // A full disk may show only when the file is closed.
  const bool closed = ::close(descriptor) == 0;
  if (!written || !closed) {
    ::unlink(temporary->path().c_str());
    temporary->forget();
    streamWriteError();
  }
  if (::rename(temporary->path().c_str(), target.c_str()) != 0) {
    const int failure = errno;
    ::unlink(temporary->path().c_str());
    temporary->forget();
    cannotCreate(path, failure);
  }
  temporary->forget();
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

std::vector<std::uint8_t> readStream(int descriptor, std::uint64_t most) {
  std::vector<std::uint8_t> bytes;
  // A redirected file says its size, so its bytes are taken in one block.
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    bytes.reserve(
        static_cast<std::size_t>(std::min(static_cast<std::uint64_t>(status.st_size), most)));
  }
  std::uint8_t buffer[65536];
  while (bytes.size() < most) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, most - bytes.size()));
    const ssize_t count = ::read(descriptor, buffer, wanted);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw ShortRead();
    if (count == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  return bytes;
}

void writeStream(int descriptor, const FileContent& content) {
  if (!writeContent(descriptor, content)) streamWriteError();
}

void writeFileAtomically(const std::string& path, const FileContent& content) {
  // Through a symbolic link, the file it names is replaced, as writing into
  // the link would do; a link to no file yet is written through.
  std::string target = path;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      writeFileInPlace(path, content);
      return;
    }
    target = resolved;
    std::free(resolved);
  }
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) cannotCreate(path, EISDIR);
  if (exists && !S_ISREG(status.st_mode)) {
    writeFileInPlace(path, content);
    return;
  }
  // Renaming needs only the folder's permission; refuse what creating the
  // file over the old one would have refused.
  if (exists && ::access(target.c_str(), W_OK) != 0) cannotCreate(path, errno);

  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  const std::string folder = parent.empty() ? "." : parent.string();
  const struct stat* replaced = exists ? &status : nullptr;
  if (writeUnnamed(folder, target, replaced, content, path)) return;
  writeNamed(folder, path, target, replaced, content);
}
