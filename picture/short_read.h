#pragma once

#include <exception>

// The bytes being read end before a field, table or record that the format
// needs, or the file could not be read to the end. The readers raise it and
// catch it among themselves (a metafile record cut short is passed over, an
// icon image cut short is not shown); a picture file's load turns it into
// the user's "Stream read error". It is no message of its own: what() only
// names it.
class ShortRead : public std::exception {
 public:
  const char* what() const noexcept override { return "short read"; }
};
