#pragma once

#include <string>
#include <vector>

// How the names in a --files-from list are separated: by line ends, or by
// NUL bytes as `find -print0` writes them.
enum class ListSeparator { LineEnd, Nul };

// The names in the list `source`, a file or "-" for standard input, in their
// order. Every byte between two separators is the name's, spaces and a
// leading '-' included; an empty name (a blank line, the end after the last
// separator) is passed over. Throws UsageError when the list cannot be read,
// and when a list of lines holds a NUL byte, which no name can: it was
// surely written for --null.
std::vector<std::string> readInputList(const std::string& source, ListSeparator separator);
