#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/short_read.h"

// Little-endian fields read in order from bytes that may end too early. A
// field that the bytes do not hold is a short read, so a file cut inside its
// header, masks or colour table reports just that.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

  std::size_t position() const { return m_position; }
  std::size_t remaining() const { return m_bytes.size() - m_position; }

  std::uint8_t u8() { return take(1)[0]; }
  std::uint16_t u16() {
    const auto bytes = take(2);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  }
  std::uint32_t u32() {
    const auto bytes = take(4);
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

  std::span<const std::uint8_t> take(std::size_t count) {
    if (count > remaining()) throw ShortRead();
    const auto bytes = m_bytes.subspan(m_position, count);
    m_position += count;
    return bytes;
  }
  void skip(std::size_t count) { take(count); }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_position = 0;
};
