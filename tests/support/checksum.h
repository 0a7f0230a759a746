#pragma once

// 64-bit FNV-1a, from its published offset basis and prime: a short, stable
// name for a known answer (a picture's pixels or a file's bytes) that the
// tests write in instead of the picture itself.
#include <cstdint>
#include <vector>

#include "picture/bitmap.h"
#include "picture/color.h"

class Fnv1a {
 public:
  void add(std::uint8_t byte) {
    m_hash ^= byte;
    m_hash *= 0x100000001B3ull;
  }
  std::uint64_t value() const { return m_hash; }

 private:
  std::uint64_t m_hash = 0xCBF29CE484222325ull;
};

inline std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  Fnv1a hash;
  for (const std::uint8_t byte : bytes) hash.add(byte);
  return hash.value();
}

// The pixels as red, green and blue bytes, top row first: what the picture
// shows, whatever way its file stores it.
inline std::uint64_t pixelChecksum(const TBitmap& bitmap) {
  Fnv1a hash;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      const TColor color = bitmap.pixel(x, y);
      hash.add(redOf(color));
      hash.add(greenOf(color));
      hash.add(blueOf(color));
    }
  }
  return hash.value();
}
