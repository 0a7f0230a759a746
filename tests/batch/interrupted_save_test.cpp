// dapplix-batch stopped while it writes a large picture: by kill -9, or by
// the signals a terminal and a shutdown send. The folder must then hold the
// old file or the new one whole, and nothing else.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/batch_tool.h"
#include "tests/support/child_process.h"
#include "tests/support/no_unnamed_files.h"
#include "tests/support/temp_folder.h"

namespace {

enum class NewFile { Unnamed, NamedWhereUnnamedIsRefused };

// Starts the tool on `input`, writing `output`, with its output streams
// thrown away. The child refuses unnamed files first when asked, and
// ignores SIGINT when asked, as under nohup or in a shell's background job.
pid_t startCopy(const std::string& input, const std::string& output, NewFile newFile,
                bool ignoreInterrupt) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const int nowhere = ::open("/dev/null", O_WRONLY);
  ::dup2(nowhere, STDOUT_FILENO);
  ::dup2(nowhere, STDERR_FILENO);
  if (newFile == NewFile::NamedWhereUnnamedIsRefused && !refuseUnnamedFiles().empty()) ::_exit(126);
  if (ignoreInterrupt) ::signal(SIGINT, SIG_IGN);
  ::execl(kBatch.c_str(), kBatch.c_str(), input.c_str(), "-o", output.c_str(), nullptr);
  ::_exit(127);
}

// Whether the process is writing a new file into `folder`: a temporary name
// there, or an unnamed file of the folder among its open files, holding
// some bytes.
bool writingInto(pid_t process, std::string folder) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    if (name.starts_with(".dapplix-") && std::filesystem::file_size(entry.path(), error) > 0 &&
        !error) {
      return true;
    }
  }
  const std::string descriptors = "/proc/" + std::to_string(process) + "/fd";
  DIR* listing = ::opendir(descriptors.c_str());
  if (listing == nullptr) return false;
  bool writing = false;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string link = descriptors + "/" + entry->d_name;
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string named(target, static_cast<std::size_t>(length));
    struct stat status {};
    if (named.starts_with(folder + "/#") && named.ends_with(" (deleted)") &&
        ::stat(link.c_str(), &status) == 0 && status.st_size > 0) {
      writing = true;
    }
  }
  ::closedir(listing);
  return writing;
}

struct Ending {
  bool exited = false;
  int code = -1;  // the exit status, or the signal that ended it
};
Ending waitFor(pid_t process) {
  int status = 0;
  ::waitpid(process, &status, 0);
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  return {false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

// What the output folder holds: "old", "new", or what else is there.
std::string folderState(const TempFolder& out, const std::vector<std::uint8_t>& oldBytes,
                        const std::vector<std::uint8_t>& newBytes) {
  const std::vector<std::string> names = out.names();
  if (names.size() == 2 && names[0].starts_with(".dapplix-") && names[1] == "out.bmp" &&
      fileBytes(out.path("out.bmp")) == oldBytes) {
    return "old, and a temporary file";
  }
  if (names != std::vector<std::string>{"out.bmp"}) {
    std::string names = "names:";
    for (const std::string& name : out.names()) names += " " + name;
    return names;
  }
  const std::vector<std::uint8_t> held = fileBytes(out.path("out.bmp"));
  return held == oldBytes ? "old" : held == newBytes ? "new" : "out.bmp holds something else";
}

class InterruptedSaveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_inputs = new TempFolder;
    // 24 MB: long enough to write that the test sees the write under way.
    // Any bytes serve; these are quick to make in a debug build too.
    BmpBuilder file;
    file.width = 4000;
    file.height = 2000;
    file.pixels.resize(std::size_t{12000} * 2000);
    for (std::size_t at = 0; at < file.pixels.size(); ++at)
      file.pixels[at] = static_cast<std::uint8_t>(at * 7 + at / 4093);
    s_input = s_inputs->write("in.bmp", file.bytes());
    s_newBytes = new std::vector<std::uint8_t>(fileBytes(s_input));
  }
  static void TearDownTestSuite() {
    delete s_newBytes;
    delete s_inputs;
  }

  static TempFolder* s_inputs;
  static std::string s_input;
  static std::vector<std::uint8_t>* s_newBytes;
  const std::vector<std::uint8_t> m_oldBytes = std::vector<std::uint8_t>(1000, 42);
};
TempFolder* InterruptedSaveTest::s_inputs = nullptr;
std::string InterruptedSaveTest::s_input;
std::vector<std::uint8_t>* InterruptedSaveTest::s_newBytes = nullptr;

const char* describe(NewFile newFile) {
  return newFile == NewFile::Unnamed ? "unnamed new file" : "named temporary file";
}

// Each signal sent while the new file is being written: the old file stays
// and no temporary file is left; a caught signal still ends the tool as
// the signal does, and one the tool was started ignoring changes nothing.
TEST_F(InterruptedSaveTest, ASignalDuringTheWriteLeavesTheOldFileAndNothingElse) {
  if (const std::string why = inChildProcess(refuseUnnamedFiles); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* name;
    int signalNumber;
    bool ignoreInterrupt;
    Ending ending;
    const char* state;
    const char* stateNamed;  // with a named temporary file
  };
  // kill -9 cannot be caught: a named temporary file stays. That is why the
  // new file has no name wherever the file system allows it.
  const Case cases[] = {
      {"kill -9", SIGKILL, false, {false, SIGKILL}, "old", "old, and a temporary file"},
      {"Ctrl+C", SIGINT, false, {false, SIGINT}, "old", "old"},
      {"kill", SIGTERM, false, {false, SIGTERM}, "old", "old"},
      {"a closed terminal", SIGHUP, false, {false, SIGHUP}, "old", "old"},
      {"Ctrl+C, ignored from the start", SIGINT, true, {true, 0}, "new", "new"},
  };
  for (const NewFile newFile : {NewFile::Unnamed, NewFile::NamedWhereUnnamedIsRefused}) {
    for (const Case& row : cases) {
      SCOPED_TRACE(std::string(row.name) + ", " + describe(newFile));
      TempFolder out;
      const std::string output = out.write("out.bmp", m_oldBytes);
      // The write takes tens of milliseconds; a try where it ended before
      // it was seen, or before the signal landed on a busy machine, is made
      // again.
      const std::string expected = newFile == NewFile::Unnamed ? row.state : row.stateNamed;
      bool caught = false;
      Ending ending;
      for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
        const pid_t tool = startCopy(s_input, output, newFile, row.ignoreInterrupt);
        ASSERT_GT(tool, 0);
        for (int status = 0; !caught && ::waitpid(tool, &status, WNOHANG) == 0;) {
          caught = writingInto(tool, out.path(""));
        }
        if (caught) {
          ::kill(tool, row.signalNumber);
          ending = waitFor(tool);
          if (expected != "new" && folderState(out, m_oldBytes, *s_newBytes) == "new")
            caught = false;
        }
        if (!caught) out.write("out.bmp", m_oldBytes);
      }
      ASSERT_TRUE(caught) << "the write was never seen under way";
      EXPECT_EQ(ending.exited, row.ending.exited);
      EXPECT_EQ(ending.code, row.ending.code);
      EXPECT_EQ(folderState(out, m_oldBytes, *s_newBytes), expected);
    }
  }
}

// Stopped at moments spread over a whole run, from the load to the rename:
// whenever it comes, the old file or the new one is there, whole, alone.
// With a named temporary file, only a signal the tool catches can promise
// that.
TEST_F(InterruptedSaveTest, AStopAtAnyMomentLeavesTheOldFileOrTheNewOne) {
  if (const std::string why = inChildProcess(refuseUnnamedFiles); !why.empty()) GTEST_SKIP() << why;
  for (const auto& [newFile, signalNumber] :
       {std::pair{NewFile::Unnamed, SIGKILL},
        std::pair{NewFile::NamedWhereUnnamedIsRefused, SIGTERM}}) {
    SCOPED_TRACE(describe(newFile));
    TempFolder out;
    const std::string output = out.write("out.bmp", m_oldBytes);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(waitFor(startCopy(s_input, output, newFile, false)).code, 0);
    const auto whole = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(folderState(out, m_oldBytes, *s_newBytes), "new");

#if defined(__SANITIZE_ADDRESS__)
    constexpr int kMoments =
        4;  // a sanitized debug run takes seconds; these moments still cover it
#else
    constexpr int kMoments = 8;
#endif
    for (int moment = 0; moment <= kMoments; ++moment) {
      SCOPED_TRACE("at " + std::to_string(moment) + "/" + std::to_string(kMoments) + " of a run");
      std::string state;
      // kill -9 between the unnamed file's link and its rename, two system
      // calls apart, leaves its temporary name: a busy machine may stop the
      // tool right there, once in a while, and that moment is tried again.
      // Anything the save does for longer would be hit on every try.
      for (int attempt = 0; attempt < 3; ++attempt) {
        for (const std::string& name : out.names()) {
          if (name != "out.bmp") std::filesystem::remove(out.path(name));
        }
        out.write("out.bmp", m_oldBytes);
        const pid_t tool = startCopy(s_input, output, newFile, false);
        std::this_thread::sleep_for(whole * moment / kMoments);
        ::kill(tool, signalNumber);
        waitFor(tool);
        state = folderState(out, m_oldBytes, *s_newBytes);
        if (newFile != NewFile::Unnamed || state != "old, and a temporary file") break;
      }
      EXPECT_TRUE(state == "old" || state == "new") << state;
    }
  }
}

}  // namespace
