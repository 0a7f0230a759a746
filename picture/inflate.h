#pragma once

#include <cstdint>
#include <functional>
#include <span>

// Decompresses a zlib stream (its two-byte header, then deflate blocks) far
// enough to give its first `wanted` bytes, which go to `receive` in pieces,
// in order. True when the stream holds them; false when it ends before, or
// breaks the format before them. Nothing after them is decoded or checked
// (the rest of the data, the checksum), so what follows cannot spoil them.
bool inflateZlib(std::span<const std::uint8_t> stream, std::uint64_t wanted,
                 const std::function<void(std::span<const std::uint8_t>)>& receive);
