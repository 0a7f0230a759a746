// The window ended by a signal, as a logout, `kill` or a closed terminal ends
// it: it leaves nothing in the temporary folder, and whoever started it sees
// the signal. The window runs as its own process, as a user starts it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

// A window started for the test; one the test has not seen end is killed.
struct Window {
  pid_t process = -1;
  bool ended = false;

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (process > 0 && !ended) {
      ::kill(process, SIGKILL);
      ::waitpid(process, nullptr, 0);
    }
  }
};

// Whether the window has made its folder of Qt's settings.
bool hasSettingsFolder(const TempFolder& folder) {
  for (const std::string& name : folder.names()) {
    if (name.rfind("Dapplix-", 0) == 0) return true;
  }
  return false;
}

// Starts the window with its temporary folder in `folder` (and the runtime
// folder Qt asks for elsewhere), with `ignored` ignored from the start (as
// nohup does), and waits until the window has made its folder of Qt's
// settings: its handlers are in place by then.
void startWindow(Window& window, const TempFolder& folder, const TempFolder& runtime,
                 int ignored = 0) {
  const ChildEnvironment environment({{"QT_QPA_PLATFORM", "offscreen"},
                                      {"TMPDIR", folder.path("")},
                                      {"XDG_RUNTIME_DIR", runtime.path("")}});
  std::string program = DAPPLIX_WINDOW_PATH;
  char* argv[] = {program.data(), nullptr};

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t byDefault;
  sigemptyset(&byDefault);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    if (signalNumber != ignored) sigaddset(&byDefault, signalNumber);
  }
  posix_spawnattr_setsigdefault(&attributes, &byDefault);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // A program keeps what its parent ignored when it started it.
  if (ignored != 0) ::signal(ignored, SIG_IGN);
  if (posix_spawn(&window.process, program.c_str(), nullptr, &attributes, argv,
                  environment.envp()) != 0) {
    window.process = -1;
  }
  posix_spawnattr_destroy(&attributes);
  if (ignored != 0) ::signal(ignored, SIG_DFL);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (window.process > 0 && !hasSettingsFolder(folder) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// How the window ended: "signal N", "exit N", or "running" when it has not
// ended within a few seconds.
std::string ending(Window& window, std::chrono::seconds wait = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(window.process, &status, WNOHANG);
    if (ended == window.process) {
      window.ended = true;
      if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
      return "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (std::chrono::steady_clock::now() >= deadline) return "running";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(SignalQuitTest, ASignalEndsTheWindowAsClosingItDoes) {
  const struct Row {
    const char* name;
    int signal;
  } rows[] = {{"kill", SIGTERM}, {"a closed terminal", SIGHUP}, {"Ctrl+C", SIGINT}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    TempFolder runtime;
    Window window;
    startWindow(window, folder, runtime);
    ASSERT_TRUE(hasSettingsFolder(folder));
    ::kill(window.process, row.signal);
    EXPECT_EQ(ending(window), "signal " + std::to_string(row.signal));
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
  }
}

TEST(SignalQuitTest, ASignalIgnoredFromTheStartStaysIgnored) {
  TempFolder folder;
  TempFolder runtime;
  Window window;
  startWindow(window, folder, runtime, SIGHUP);
  ASSERT_TRUE(hasSettingsFolder(folder));
  ::kill(window.process, SIGHUP);
  EXPECT_EQ(ending(window, std::chrono::seconds(1)), "running");
  ::kill(window.process, SIGTERM);
  EXPECT_EQ(ending(window), "signal " + std::to_string(SIGTERM));
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

}  // namespace
