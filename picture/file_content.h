#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The bytes of a file about to be written: a head that the writer built
// (headers, masks, colour table) and a body written as it is held (pixel
// rows, or a whole kept file), so saving copies no pixels.
struct FileContent {
  std::vector<std::uint8_t> head;
  std::span<const std::uint8_t> body;

  std::uint64_t size() const { return head.size() + body.size(); }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> all(head);
    all.insert(all.end(), body.begin(), body.end());
    return all;
  }
};
