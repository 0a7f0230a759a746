#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace pixel_memory {
// What fresh memory holds: zeros, or whatever was there before, for a caller
// that writes every byte before reading any.
enum class Contents { Zeroed, Unset };
}  // namespace pixel_memory

// Allocates pixel rows. Large pictures get memory that the kernel may back
// with huge pages: a 36 MB copy into fresh memory otherwise spends most of its
// time in thousands of page faults.
//
// The memory comes zeroed unless the allocator is made for rows that are
// written whole (Contents::Unset), and elements are not initialised again:
// rows cost memory only where something is written into them. A file that
// claims a large picture but holds few bytes of it (its other pixels read as
// stored value 0) then costs what it holds until an effect writes the rest.
template <class T>
struct PixelAllocator {
  using value_type = T;

  PixelAllocator() = default;
  explicit PixelAllocator(pixel_memory::Contents contents) : contents(contents) {}
  template <class U>
  PixelAllocator(const PixelAllocator<U>& other) : contents(other.contents) {}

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
  // A copy of rows grows zeroed, whatever the rows it was copied from.
  PixelAllocator select_on_container_copy_construction() const { return {}; }

  // Memory of either kind is given back the same way.
  friend bool operator==(const PixelAllocator&, const PixelAllocator&) { return true; }

  pixel_memory::Contents contents = pixel_memory::Contents::Zeroed;
};

using PixelRows = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

namespace pixel_memory {
void* allocate(std::size_t bytes, Contents contents = Contents::Zeroed);
void release(void* pointer, std::size_t bytes) noexcept;

// While one of these lives on a thread, the large block of rows last given
// back on that thread is kept for the next one it asks for, instead of going
// back to the system: a worker that runs picture after picture then has no
// fresh pages zeroed and faulted in for each. At most one block is kept; the
// last scope to end gives it back.
class ReuseOnThisThread {
 public:
  ReuseOnThisThread();
  ~ReuseOnThisThread();
  ReuseOnThisThread(const ReuseOnThisThread&) = delete;
  ReuseOnThisThread& operator=(const ReuseOnThisThread&) = delete;
};
}  // namespace pixel_memory

template <class T>
T* PixelAllocator<T>::allocate(std::size_t count) {
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
  return static_cast<T*>(pixel_memory::allocate(count * sizeof(T), contents));
}

template <class T>
void PixelAllocator<T>::deallocate(T* pointer, std::size_t count) noexcept {
  pixel_memory::release(pointer, count * sizeof(T));
}
