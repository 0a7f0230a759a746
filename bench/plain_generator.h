/*
 * Equal seeds repeat the same draws: each 32-bit word comes from a four-word state that advances
 * in place, then is mapped onto the caller's range.
 */
#pragma once

#include <cstdint>

#include "effects/random_source.h"

// A fast scalar generator (xoshiro128++) drawing one value at a time, as a
// plain program would.
class PlainGenerator {
 public:
  // Seeds 12344 and 12345 give the same sequence, as the lowest bit is forced to 1.
  explicit PlainGenerator(std::uint32_t seed)
      : m_state{seed | 1, 0x9E3779B9u, 0x7F4A7C15u, 0xBF58476Du} {}
  std::int32_t draw(std::uint32_t range) {
    return static_cast<std::int32_t>(mapOntoRange(range, [this] { return next(); }));
  }

 private:
  static std::uint32_t rotateLeft(std::uint32_t value, int bits) {
    // `bits` must stay within 1 to 31, since shifting by 32 is undefined.
    return (value << bits) | (value >> (32 - bits));
  }
  std::uint32_t next() {
    const std::uint32_t result = rotateLeft(m_state[0] + m_state[3], 7) + m_state[0];
    // Taken before m_state[1] changes below; the later xor needs the old value.
    const std::uint32_t shifted = m_state[1] << 9;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= shifted;
    m_state[3] = rotateLeft(m_state[3], 11);
    return result;
  }
  std::uint32_t m_state[4];
};
