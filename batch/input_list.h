#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the names in a --files-from list are separated: by line ends, or by
// NUL bytes as `find -print0` writes them.
enum class ListSeparator { LineEnd, Nul };

// What a list may hold, so that one from a device or an endless pipe ends
// with a message instead of taking all memory. A name is at most what a
// path may be (PATH_MAX less its NUL); a run that needs more names splits
// its list between runs, as the tools that split work do.
inline constexpr std::size_t kMaxListedNameBytes = 4095;
inline constexpr std::size_t kMaxListedNames = 1'000'000;
inline constexpr std::uint64_t kMaxListBytes = std::uint64_t{256} << 20;

// The names in the list `source`, a file or "-" for standard input, in their
// order, read as they come. Every byte between two separators is the name's,
// spaces and a leading '-' included; an empty name (a blank line, the end
// after the last separator) is passed over. Throws UsageError when the list
// cannot be read, when it passes one of the limits above, and when a list of
// lines holds a NUL byte, which no name can: it was surely written for --null.
std::vector<std::string> readInputList(const std::string& source, ListSeparator separator);
