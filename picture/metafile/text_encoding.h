#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Text of the records that store bytes (ANSI text, font names of Windows
// metafiles), read in the code page of the font's charset: Cyrillic for the
// Russian charset, Western for every other.
std::u16string decodeAnsiText(std::span<const std::uint8_t> bytes, std::uint8_t charset);

std::string utf8FromUtf16(std::u16string_view text);
