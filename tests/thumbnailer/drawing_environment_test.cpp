/*
 * Checks which folders pass as a runtime folder, and what a DrawingEnvironment does to the
 * process's variables and to the disk. The first test calls isUsableRuntimeFolder on folders made
 * in this process; the second uses the same function to judge the folder the environment makes.
 * Its two children report through a string, one word for success or the first thing found wrong,
 * which the parent compares.
 */
#include "thumbnailer/drawing_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(DrawingEnvironmentTest, ARuntimeFolderIsUsableAsQtTakesIt) {
  TempFolder folder;
  // The mode is set by chmod after creation because the umask cuts bits from a new folder's mode:
  // under a umask of 077 the 0755 folder would come out as 0700, and the case meant to be refused
  // would be a usable one.
  const auto folderOfMode = [&](const char* name, mode_t mode) {
    std::filesystem::create_directory(folder.path(name));
    ::chmod(folder.path(name).c_str(), mode);
    return folder.path(name);
  };
  std::ofstream(folder.path("file")) << "not a folder";
  // The target has the same mode as the usable first row, so the link can only be refused for
  // being a link.
  std::filesystem::create_directory_symlink(folderOfMode("target", 0700), folder.path("link"));
  struct Case {
    const char* name;
    std::string path;
    bool usable;
  };
  const Case cases[] = {
      {"a folder for its user alone", folderOfMode("private", 0700), true},
      {"a folder others may read", folderOfMode("shared", 0755), false},
      {"a folder with a sticky bit", folderOfMode("sticky", 01700), false},
      {"a link to a usable folder", folder.path("link"), false},
      {"a file", folder.path("file"), false},
      {"nothing", folder.path("missing"), false},
      {"an empty name", "", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isUsableRuntimeFolder(row.path.c_str()), row.usable);
  }
  // Null is what getenv gives for an unset variable; it is checked apart because a row's
  // std::string cannot hold it.
  EXPECT_FALSE(isUsableRuntimeFolder(nullptr));
}

// The environment is the process's own, so each case runs in a child.
TEST(DrawingEnvironmentTest, AnUnusableRuntimeFolderIsReplacedForTheRunAlone) {
  TempFolder folder;
  const std::string result = inChildProcess([&] {
    ::setenv("TMPDIR", folder.path("").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/nobody-here", 1);
    ::setenv("QT_QPA_PLATFORMTHEME", "gtk3", 1);
    // Declared outside the block so that the path outlives the environment: the folder must exist
    // while the object lives and be gone once its destructor has run.
    std::string made;
    {
      const DrawingEnvironment environment(std::nullopt);
      made = environment.madeRuntimeFolder();
      if (made.empty()) return std::string("no folder made");
      if (::getenv("XDG_RUNTIME_DIR") != made) return std::string("XDG_RUNTIME_DIR not set");
      if (!isUsableRuntimeFolder(made.c_str())) return "unusable: " + made;
      // folder.path("") ends in a slash: its parent is the folder itself.
      if (std::filesystem::path(made).parent_path() !=
          std::filesystem::path(folder.path("")).parent_path())
        return "not in TMPDIR: " + made;
      if (::getenv("QT_QPA_PLATFORMTHEME") != nullptr) return std::string("a platform theme");
      if (::getenv("QT_NO_GLIB") == nullptr) return std::string("GLib's loop");
    }
    return std::filesystem::exists(made) ? "left behind: " + made : std::string("removed");
  });
  EXPECT_EQ(result, "removed");

  const std::string kept = inChildProcess([&] {
    const std::string usable = folder.path("runtime");
    std::filesystem::create_directory(usable);
    ::chmod(usable.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", usable.c_str(), 1);
    const DrawingEnvironment environment(std::nullopt);
    if (!environment.madeRuntimeFolder().empty()) return std::string("made one");
    return std::string(::getenv("XDG_RUNTIME_DIR")) == usable ? std::string("kept")
                                                              : std::string("changed");
  });
  EXPECT_EQ(kept, "kept");
}

}  // namespace
