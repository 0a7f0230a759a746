#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// What `body` writes to standard error. The descriptor itself is caught, so
// that a library writing there behind the program's back is caught too.
inline std::string standardErrorOf(const std::function<void()>& body) {
  std::fflush(stderr);
  std::FILE* caught = std::tmpfile();
  if (caught == nullptr) return "(no temporary file to catch standard error in)";
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(caught), STDERR_FILENO);
  body();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string text;
  std::rewind(caught);
  for (int character; (character = std::fgetc(caught)) != EOF;)
    text += static_cast<char>(character);
  std::fclose(caught);
  return text;
}
