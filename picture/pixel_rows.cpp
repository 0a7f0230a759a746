#include "picture/pixel_rows.h"

#include <sys/mman.h>

#include <cstdlib>

namespace pixel_memory {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < kHugePage) {
    void* pointer = std::malloc(bytes == 0 ? 1 : bytes);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
  }
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* pointer = std::aligned_alloc(kHugePage, rounded);
  if (pointer == nullptr) throw std::bad_alloc();
  // Only advice: where huge pages are off, this fails and nothing changes.
  madvise(pointer, rounded, MADV_HUGEPAGE);
  return pointer;
}

void release(void* pointer, std::size_t) noexcept { std::free(pointer); }

}  // namespace pixel_memory
