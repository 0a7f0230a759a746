#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern char** environ;

// This process's environment with the variables of `changed` set to new
// values, as a child is started with it (posix_spawn's envp).
class ChildEnvironment {
 public:
  explicit ChildEnvironment(const std::map<std::string, std::string>& changed) {
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry(*variable);
      if (!changed.contains(entry.substr(0, entry.find('=')))) m_entries.push_back(entry);
    }
    for (const auto& [name, value] : changed) m_entries.push_back(name + "=" + value);
    for (std::string& entry : m_entries) m_pointers.push_back(entry.data());
    m_pointers.push_back(nullptr);
  }
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  char* const* envp() const { return m_pointers.data(); }

 private:
  std::vector<std::string> m_entries;
  std::vector<char*> m_pointers;
};

// Runs `body` in a forked child and gives the text it returned, so that a
// test can change what only a process of its own should change (its user,
// its mounts) and leave the test runner as it was. A child that dies gives
// "the child process ended abnormally".
inline std::string inChildProcess(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe to the child process";
  const pid_t child = ::fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    ::close(channel[0]);
    std::string result;
    try {
      result = body();
    } catch (const std::exception& error) {
      result = std::string("exception: ") + error.what();
    }
    for (std::size_t at = 0; at < result.size();) {
      const ssize_t written = ::write(channel[1], result.data() + at, result.size() - at);
      if (written <= 0) ::_exit(1);
      at += static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, count);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child process ended abnormally";
  return result;
}

// Bytes of address space the calling process has mapped.
inline std::uint64_t mappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Lets the calling process (a child of inChildProcess) map only `extraBytes`
// more than it has now, as a machine short of memory would: an allocation
// past that fails. Only the soft limit changes, so a later call may raise it.
inline bool limitAddressSpace(std::uint64_t extraBytes) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = mappedBytes() + extraBytes;
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// Runs `program` with `arguments` in a process whose address space is
// limited to `bytes`. Gives its exit status (-1 when it did not exit) and
// what it wrote to standard error. Given `standardInput`, an open
// descriptor, the program reads it as its standard input, and it is closed
// here once the program has it, so that a writer at its other end sees the
// program go.
struct LimitedRun {
  int status = -1;
  std::string errors;
};
inline LimitedRun runWithAddressSpace(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      std::uint64_t bytes, int standardInput = -1) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    const rlimit limit{bytes, bytes};
    const int nowhere = ::open("/dev/null", O_WRONLY);
    if (::setrlimit(RLIMIT_AS, &limit) != 0 || ::dup2(nowhere, STDOUT_FILENO) < 0 ||
        ::dup2(channel[1], STDERR_FILENO) < 0 ||
        (standardInput >= 0 && ::dup2(standardInput, STDIN_FILENO) < 0)) {
      ::_exit(127);
    }
    ::close(channel[0]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(channel[1]);
  if (standardInput >= 0) ::close(standardInput);
  LimitedRun run;
  char buffer[4096];
  for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    run.errors.append(buffer, count);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}
