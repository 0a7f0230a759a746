#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

// Allocates pixel rows. Large pictures get memory that the kernel may back
// with huge pages: a 36 MB copy into fresh memory otherwise spends most of its
// time in thousands of page faults.
//
// The memory comes zeroed, and elements are not initialised again: rows
// cost memory only where something is written into them. A file that claims
// a large picture but holds few bytes of it (its other pixels read as
// stored value 0) then costs what it holds until an effect writes the rest.
template <class T>
struct PixelAllocator {
  using value_type = T;

  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) {}

  T* allocate(std::size_t count);
  void deallocate(T* pointer, std::size_t count) noexcept;

  template <class U>
  void construct(U* pointer) noexcept {
    ::new (static_cast<void*>(pointer)) U;
  }
  template <class U, class... Arguments>
  void construct(U* pointer, Arguments&&... arguments) {
    ::new (static_cast<void*>(pointer)) U(std::forward<Arguments>(arguments)...);
  }

  friend bool operator==(const PixelAllocator&, const PixelAllocator&) = default;
};

using PixelRows = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

namespace pixel_memory {
// `bytes` of zeroed memory.
void* allocate(std::size_t bytes);
void release(void* pointer, std::size_t bytes) noexcept;
}  // namespace pixel_memory

template <class T>
T* PixelAllocator<T>::allocate(std::size_t count) {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
  return static_cast<T*>(pixel_memory::allocate(count * sizeof(T)));
}

template <class T>
void PixelAllocator<T>::deallocate(T* pointer, std::size_t count) noexcept {
  pixel_memory::release(pointer, count * sizeof(T));
}
