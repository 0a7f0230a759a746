#include "picture/pixel_rows.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pixel_memory {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Under AddressSanitizer every row comes from the checked heap, so that a
// read or write past a picture's rows is reported; its calloc is zeroed and
// just as lazy for large sizes.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCheckedHeap = true;
#else
constexpr bool kCheckedHeap = false;
#endif
#else
constexpr bool kCheckedHeap = false;
#endif

bool fromTheHeap(std::size_t bytes) { return kCheckedHeap || bytes < kHugePage; }

std::size_t wholeHugePages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// The block kept for reuse on this thread, whole huge pages of it.
struct KeptBlock {
  void* pointer = nullptr;
  std::size_t size = 0;
};
thread_local int t_reuseScopes = 0;
thread_local KeptBlock t_kept;

void dropKept() {
  if (t_kept.pointer != nullptr) munmap(t_kept.pointer, t_kept.size);
  t_kept = {};
}

// The kept block for `size` bytes of whole huge pages, cut to that size so
// that whichever thread gives it back gives back what is mapped; null when
// none is kept or it is too small.
void* takeKept(std::size_t size) {
  if (t_kept.pointer == nullptr) return nullptr;
  if (t_kept.size < size) {
    dropKept();
    return nullptr;
  }
  auto* pointer = static_cast<std::uint8_t*>(t_kept.pointer);
  if (t_kept.size > size) munmap(pointer + size, t_kept.size - size);
  t_kept = {};
  return pointer;
}

}  // namespace

ReuseOnThisThread::ReuseOnThisThread() { ++t_reuseScopes; }

ReuseOnThisThread::~ReuseOnThisThread() {
  if (--t_reuseScopes == 0) dropKept();
}

void* allocate(std::size_t bytes, Contents contents) {
  if (fromTheHeap(bytes)) {
    const std::size_t size = bytes == 0 ? 1 : bytes;
    void* pointer = contents == Contents::Zeroed ? std::calloc(size, 1) : std::malloc(size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
  }
  if (void* kept = takeKept(wholeHugePages(bytes))) {
    if (contents == Contents::Zeroed) std::memset(kept, 0, bytes);
    return kept;
  }
  // Fresh anonymous pages read as zero and are backed only once written.
  // One huge page more than needed leaves room to start on a huge-page
  // boundary; the ends are given back.
  const std::size_t size = wholeHugePages(bytes);
  void* mapped =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  // Only advice: where huge pages are off, this fails and nothing changes.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void release(void* pointer, std::size_t bytes) noexcept {
  if (fromTheHeap(bytes)) {
    std::free(pointer);
    return;
  }
  if (t_reuseScopes > 0) {
    dropKept();
    t_kept = {pointer, wholeHugePages(bytes)};
    return;
  }
  munmap(pointer, wholeHugePages(bytes));
}

}  // namespace pixel_memory
