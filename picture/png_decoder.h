#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "picture/rgba_image.h"

// A PNG file's pixels, decoded by libspng: every bit depth and colour type,
// palettes, a transparent colour (tRNS) and interlacing. Samples are taken as stored,
// without gamma or colour-profile conversion; 16-bit samples are rounded to
// 8 bits. Nothing when the file is damaged (a chunk the picture needs is
// broken or fails its CRC, the compressed data is not valid or ends before
// the last row, a row has no known filter) or has more pixels than an image
// inside another file may have. Ancillary chunks that are broken are passed
// over, and nothing after the image data is read.
std::optional<RgbaImage> decodePng(std::span<const std::uint8_t> file);

// Whether decodePng gives pixels for the file, found without keeping them.
// The check takes the bytes it reads and decompresses from `budget`, and
// fails where they would go past it, so that checking many images of one
// file stays quick whatever they claim.
bool checkPng(std::span<const std::uint8_t> file, std::uint64_t& budget);
