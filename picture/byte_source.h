#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// The bytes of a file being read, fetched by range: a reader takes the small
// header parts it checks and then reads the pixel rows straight into the
// bitmap's memory, so a large file is never held twice.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` from `offset`. The caller keeps the range inside size().
  virtual void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

  // The range [offset, offset + count), clipped to the end of the source.
  std::vector<std::uint8_t> bytesAt(std::uint64_t offset, std::uint64_t count) const {
    if (offset >= size()) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(count, size() - offset)));
    readAt(offset, bytes);
    return bytes;
  }
};

// A file already in memory.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  std::span<const std::uint8_t> bytes() const { return m_bytes; }
  std::uint64_t size() const override { return m_bytes.size(); }
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (!out.empty()) std::memcpy(out.data(), m_bytes.data() + offset, out.size());
  }

 private:
  std::span<const std::uint8_t> m_bytes;
};

// A range of another source, read as a source of its own. The range lies
// inside the other source.
class ByteRange final : public ByteSource {
 public:
  ByteRange(const ByteSource& source, std::uint64_t offset, std::uint64_t size)
      : m_source(source), m_offset(offset), m_size(size) {}
  std::uint64_t size() const override { return m_size; }
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    m_source.readAt(m_offset + offset, out);
  }

 private:
  const ByteSource& m_source;
  std::uint64_t m_offset;
  std::uint64_t m_size;
};
