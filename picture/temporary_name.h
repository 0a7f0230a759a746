#pragma once

#include <string>

// The name of a file that a save makes beside its target and renames over
// it at the end. While a TemporaryName lives, its path is in a table that a
// signal handler may read, so that a program stopped by SIGINT, SIGTERM or
// SIGHUP removes the file instead of leaving it behind. The table is fixed
// in size and lock-free; a save beyond its slots goes on unlisted.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path);
  ~TemporaryName();
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  const std::string& path() const { return m_path; }

  // Call right before the system call that may make a file of this name,
  // and made() once it has. Between the two, a handler on another thread
  // waits for the call to end; a stop requested earlier keeps the call from
  // being made at all.
  void aboutToMake();
  void made();
  // The file is gone or renamed: nothing to remove any longer.
  void forget();

 private:
  std::string m_path;
  int m_slot = -1;
};

// Installs the handler for SIGINT, SIGTERM and SIGHUP that removes every
// listed temporary file and then ends the program as the signal would have.
// A signal the program was started ignoring stays ignored. May be called
// more than once.
void removeTemporaryFilesOnSignals();

// For a signal handler of the program's own: removes every listed temporary
// file and makes `signalNumber` end the program as it would by default once
// the handler returns (the signal stays blocked until then).
void removeTemporaryFilesAndEndBy(int signalNumber);
