#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture/byte_source.h"
#include "picture/file_content.h"

// The system's text for an error number, as the user is shown it: without
// trailing blanks, line breaks and full stops.
std::string systemErrorText(int errorNumber);

// A file opened for reading, whose bytes are fetched by range. Opening fails
// with "Cannot open file "<path>". <system text>"; a read that fails or
// finds the file shorter than it was is a short read.
class InputFile final : public ByteSource {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::uint64_t size() const override { return m_size; }
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

  // The whole file, for formats that are kept as read. A file above `limit`
  // bytes fails with `tooLarge`.
  std::vector<std::uint8_t> readAll(std::uint64_t limit, std::string_view tooLarge) const;

 private:
  int m_descriptor = -1;
  std::uint64_t m_size = 0;
};

// The bytes a stream that has no size to read by (standard input: a pipe, a
// terminal, a redirected file) gives up to its end, or its first `most`
// bytes when it holds more; the caller tells the two apart by the count. A
// read that fails is a short read.
std::vector<std::uint8_t> readStream(int descriptor, std::uint64_t most);

// Writes `content` to an open stream (standard output) as it stands. Fails
// with "Stream write error" when the stream refuses a byte.
void writeStream(int descriptor, const FileContent& content);

// Writes `content` as the file `path`, replacing any file of that name only
// once every byte is written: the bytes go to a new file in the same folder,
// unnamed where the file system allows it and else under a temporary name
// listed for the signal handler (temporary_name.h), which is named or
// renamed over `path` at the end. On failure nothing new is left and an old
// file of that name is left as it was. Where that new file cannot be made (a
// folder the user may not add to) but the old file may be written, the old
// file is written into instead, once the space for its new size is reserved.
// Fails with "Cannot create file "<path>". <system text>" when the file
// cannot be made and with "Stream write error" when writing fails (a full
// disk).
void writeFileAtomically(const std::string& path, const FileContent& content);

// Writes `content` into the file `path` itself, which stays the same file
// for a program that holds it open to read it back: its new size is
// reserved first, so that a full disk leaves the old bytes whole, but a
// program killed while writing leaves it partly written. Makes the file
// where there is none. Fails as writeFileAtomically does.
void writeFileInPlace(const std::string& path, const FileContent& content);
