#pragma once

// dapplix-batch run as a separate process, as a user runs it. The test
// defines DAPPLIX_BATCH_PATH as the tool's path.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bmp_builder.h"
#include "tests/support/temp_folder.h"

extern char** environ;

inline const std::string kBatch = DAPPLIX_BATCH_PATH;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}
inline std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// Which of the tool's streams is a terminal in a run.
enum class Terminal { None, Errors, Output, Input };

// Runs the tool with `arguments` in the test's folder; standard output and
// standard error go to files, but for the one that `terminal` puts on a
// pseudo-terminal (standard error's bytes are then read from it).
// Standard input is read from the file `standardInput` when one is named.
// A run that found no pseudo-terminal has the status -1.
inline Outcome run(const TempFolder& folder, const std::vector<std::string>& arguments,
                   Terminal terminal = Terminal::None, const std::string& standardInput = {}) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kBatch.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const std::string outPath = folder.path(".stdout");
  const std::string errPath = folder.path(".stderr");
  int terminalSide = -1;
  int programSide = -1;
  if (terminal != Terminal::None &&
      openpty(&terminalSide, &programSide, nullptr, nullptr, nullptr) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.path("").c_str());
  if (terminal == Terminal::Output) {
    posix_spawn_file_actions_adddup2(&actions, programSide, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (terminal == Terminal::Input) {
    posix_spawn_file_actions_adddup2(&actions, programSide, STDIN_FILENO);
  } else if (!standardInput.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, standardInput.c_str(), O_RDONLY, 0);
  }
  if (terminal == Terminal::Errors) {
    posix_spawn_file_actions_adddup2(&actions, programSide, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t child = 0;
  Outcome outcome;
  const bool spawned =
      posix_spawn(&child, kBatch.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (terminal != Terminal::None) {
    // Read while the tool runs, so that a long progress line never fills
    // the terminal and blocks it; the read ends once the tool has closed
    // its side.
    close(programSide);
    char buffer[4096];
    std::string& read = terminal == Terminal::Errors ? outcome.err : outcome.out;
    for (ssize_t count; spawned && (count = ::read(terminalSide, buffer, sizeof buffer)) > 0;) {
      read.append(buffer, count);
    }
    close(terminalSide);
  }
  if (spawned) {
    int status = 0;
    waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (terminal != Terminal::Output) outcome.out = text(fileBytes(outPath));
  if (terminal != Terminal::Errors) outcome.err = text(fileBytes(errPath));
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return outcome;
}

// A run and how long it took as the test saw it, which is no shorter than
// the tool's own run.
struct TimedOutcome {
  Outcome outcome;
  double seconds;
};
inline TimedOutcome timedRun(const TempFolder& folder, const std::vector<std::string>& arguments,
                             Terminal terminal) {
  const auto started = std::chrono::steady_clock::now();
  Outcome outcome = run(folder, arguments, terminal);
  return {std::move(outcome),
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()};
}

// The first line of a text, without its line end.
inline std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A 24-bit picture of noise, written as the writer writes it.
inline std::vector<std::uint8_t> noiseFile(int width, int height) {
  std::mt19937 generator(99);
  BmpBuilder file;
  file.width = width;
  file.height = height;
  file.pixels = paddedRows(height, [&](int) {
    std::vector<std::uint8_t> row(3 * width);
    for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(generator());
    return row;
  });
  return file.bytes();
}
