#include "picture/picture_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <thread>

#include "picture/bmp_writer.h"
#include "picture/file_io.h"
#include "picture/messages.h"
#include "tests/support/bitmaps.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/icon_builder.h"
#include "tests/support/metafile_builder.h"
#include "tests/support/no_unnamed_files.h"
#include "tests/support/temp_folder.h"

// A failing disk is made by the test: the save's call to put a file on the
// disk reaches this definition before the C library's.
static std::atomic<int> syncFailure = 0;
extern "C" int fdatasync(int descriptor) {
  if (const int failure = syncFailure.load()) {
    errno = failure;
    return -1;
  }
  static const auto system = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  return system(descriptor);
}

namespace {

constexpr TColor kRed = rgbColor(0xFF, 0, 0);

const std::vector<std::uint8_t> kSmallBmp = [] {
  BmpBuilder file;
  file.width = 2;
  file.pixels = {0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  return file.bytes();
}();

// A minimal icon: one 1 x 1 BMP-coded image at 1 bit.
const std::vector<std::uint8_t> kIcon = [] {
  icon_builder::IconFile file;
  file.images = {icon_builder::bmpImageOf(1, 1, 1, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0})};
  return file.bytes();
}();

// A minimal Windows metafile: its header and the end record.
const std::vector<std::uint8_t> kMetafile = [] {
  WmfFile file;
  file.objects = 0;
  return file.bytes();
}();

std::string failureOf(const std::function<void()>& command) {
  try {
    command();
  } catch (const CommandError& error) {
    return error.what();
  }
  return "";
}

// A file and what loading it gives: the failure's message, or the kind
// of picture.
struct LoadCase {
  const char* name;
  std::string path;
  std::string message;  // "" where it loads
  bool bitmap = false, icon = false, metafile = false;
};

void expectLoads(std::span<const LoadCase> cases, TPicture (*load)(const std::string&)) {
  for (const LoadCase& row : cases) {
    SCOPED_TRACE(row.name);
    TPicture picture;
    EXPECT_EQ(failureOf([&] { picture = load(row.path); }), row.message);
    EXPECT_EQ(picture.bitmap() != nullptr, row.bitmap);
    EXPECT_EQ(picture.icon() != nullptr, row.icon);
    EXPECT_EQ(picture.metafile() != nullptr, row.metafile);
  }
}

TEST(PictureFileTest, TheExtensionChoosesTheReaderBeforeTheFileIsOpened) {
  TempFolder folder;
  const LoadCase cases[] = {
      {"upper-case BMP", folder.write("A.BMP", kSmallBmp), "", true},
      {"two dots", folder.write("photo.old.bmp", kSmallBmp), "", true},
      {"icon", folder.write("x.Ico", kIcon), "", false, true},
      {"Windows metafile", folder.write("x.wmf", kMetafile), "", false, false, true},
      {"a metafile of the other kind than its extension", folder.write("x.EMF", kMetafile), "",
       false, false, true},
      {"a PNG file", folder.write("x.png", kSmallBmp), "Unknown picture file extension (.png)"},
      {"the extension as typed", folder.write("x.PNG", kSmallBmp),
       "Unknown picture file extension (.PNG)"},
      {"a missing file with an unknown extension", folder.path("y.png"),
       "Unknown picture file extension (.png)"},
      {"no extension", folder.write("bmp", kSmallBmp), "Unknown picture file extension (.)"},
      {"a dot in the folder's name only", folder.path("pictures.bmp/photo"),
       "Unknown picture file extension (.)"},
      {"a name ending in a dot", folder.write("x.", kSmallBmp),
       "Unknown picture file extension (.)"},
  };
  expectLoads(cases, loadPictureFile);
}

// A file manager hands over files of any name: a known extension rules as
// for LOAD, and any other name is read as what its first bytes are.
TEST(PictureFileTest, AFileOfAnyNameIsReadAsItsExtensionOrItsBytesSay) {
  TempFolder folder;
  EmfFile emf;
  WmfFile placeable;
  placeable.placeable = true;
  placeable.objects = 0;
  const LoadCase cases[] = {
      {"a known extension", folder.write("x.WMF", kMetafile), "", false, false, true},
      {"a known extension rules over the bytes", folder.write("x.emf", kSmallBmp),
       "Metafile is not valid"},
      {"a bitmap without an extension", folder.write("photo", kSmallBmp), "", true},
      {"an icon", folder.write("icon.bin", kIcon), "", false, true},
      {"an enhanced metafile", folder.write("chart.(null)", emf.bytes()), "", false, false, true},
      {"a placeable Windows metafile", folder.write("clip.art", placeable.bytes()), "", false,
       false, true},
      {"a Windows metafile without the placeable header", folder.write("clip", kMetafile), "",
       false, false, true},
      {"bytes of no picture", folder.write("notes.txt", {'B', 'u', 't', ' ', 'n', 'o'}),
       "Unknown picture file extension (.txt)"},
      {"an empty file", folder.write("empty", {}), "Unknown picture file extension (.)"},
      {"a missing file", folder.path("missing.png"),
       "Cannot open file \"" + folder.path("missing.png") + "\". No such file or directory"},
  };
  expectLoads(cases, loadPictureFileOfAnyName);
}

// A picture without a name (the batch tool's standard input) is read from a
// pipe, which cannot be sought in, and its first bytes tell its kind.
TEST(PictureFileTest, AStreamsFirstBytesChooseTheReader) {
  const std::vector<std::uint8_t> placeable = [] {
    WmfFile file;
    file.placeable = true;
    file.objects = 0;
    return file.bytes();
  }();
  const std::vector<std::uint8_t> enhanced = EmfFile().bytes();
  std::vector<std::uint8_t> diskMetafile = kMetafile;
  diskMetafile[0] = 2;  // METAHEADER's mtType: on disk, not in memory
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;  // "" where it loads
    bool bitmap = false, icon = false, metafile = false;
  };
  const Case cases[] = {
      {"bitmap", kSmallBmp, "", true},
      {"icon", kIcon, "", false, true},
      {"Windows metafile", kMetafile, "", false, false, true},
      {"Windows metafile on disk", diskMetafile, "", false, false, true},
      {"placeable metafile", placeable, "", false, false, true},
      {"enhanced metafile", enhanced, "", false, false, true},
      {"nothing", {}, "Standard input is empty"},
      {"one byte", {'B'}, "Standard input is not a BMP picture, an icon or a metafile"},
      {"text", {'h', 'i', '\n'}, "Standard input is not a BMP picture, an icon or a metafile"},
      {"a PNG file",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
       "Standard input is not a BMP picture, an icon or a metafile"},
      {"a damaged bitmap", {'B', 'M', 0, 0}, "Stream read error"},
      {"a damaged icon", {0, 0, 1, 0, 0, 0}, "Icon image is not valid"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    int stream[2];
    ASSERT_EQ(::pipe(stream), 0);
    std::thread writer([&] {
      for (std::size_t at = 0; at < row.bytes.size();) {
        const ssize_t written = ::write(stream[1], row.bytes.data() + at, row.bytes.size() - at);
        if (written <= 0) break;
        at += static_cast<std::size_t>(written);
      }
      ::close(stream[1]);
    });
    TPicture picture;
    EXPECT_EQ(failureOf([&] { picture = loadPictureStream(stream[0]); }), row.message);
    writer.join();
    ::close(stream[0]);
    EXPECT_EQ(picture.bitmap() != nullptr, row.bitmap);
    EXPECT_EQ(picture.icon() != nullptr, row.icon);
    EXPECT_EQ(picture.metafile() != nullptr, row.metafile);
  }
}

TEST(PictureFileTest, AFileThatCannotBeOpenedSaysWhy) {
  TempFolder folder;
  const std::string missing = folder.path("missing.bmp");
  EXPECT_EQ(failureOf([&] { loadPictureFile(missing); }),
            "Cannot open file \"" + missing + "\". No such file or directory");
  std::filesystem::create_directory(folder.path("folder.bmp"));
  EXPECT_EQ(failureOf([&] { loadPictureFile(folder.path("folder.bmp")); }),
            "Cannot open file \"" + folder.path("folder.bmp") + "\". Is a directory");
  if (geteuid() != 0) {
    const std::string locked = folder.write("locked.bmp", kSmallBmp);
    chmod(locked.c_str(), 0);
    EXPECT_EQ(failureOf([&] { loadPictureFile(locked); }),
              "Cannot open file \"" + locked + "\". Permission denied");
  }
}

TEST(PictureFileTest, AnEmptyFileLoadsAsAnEmptyBitmapAndSavesAsAnEmptyFile) {
  TempFolder folder;
  const TPicture picture = loadPictureFile(folder.write("empty.bmp", {}));
  ASSERT_NE(picture.bitmap(), nullptr);
  EXPECT_EQ(picture.width(), 0);
  savePictureFile(picture, folder.path("out.bmp"));
  EXPECT_TRUE(std::filesystem::exists(folder.path("out.bmp")));
  EXPECT_EQ(std::filesystem::file_size(folder.path("out.bmp")), 0u);
}

TEST(PictureFileTest, IconsAndMetafilesAreSavedAsTheyWereRead) {
  TempFolder folder;
  for (const auto& [name, bytes] : {std::pair{"x.ico", kIcon}, std::pair{"x.wmf", kMetafile}}) {
    SCOPED_TRACE(name);
    savePictureFile(loadPictureFile(folder.write(name, bytes)), folder.path("copy"));
    EXPECT_EQ(fileBytes(folder.path("copy")), bytes);
  }
}

TEST(PictureFileTest, SavingReplacesTheFileWholeWithThePermissionsOfACreate) {
  TempFolder folder;
  const TPicture picture(loadPictureFile(folder.write("in.bmp", kSmallBmp)));
  const mode_t mask = umask(022);
  savePictureFile(picture, folder.path("new.bmp"));
  EXPECT_EQ(fileBytes(folder.path("new.bmp")), kSmallBmp);
  struct stat status {};
  stat(folder.path("new.bmp").c_str(), &status);
  EXPECT_EQ(status.st_mode & 0777, 0644u);

  // An old file of that name is replaced and keeps its permissions.
  const std::string old = folder.write("old.bmp", std::vector<std::uint8_t>(5000, 7));
  chmod(old.c_str(), 0640);
  savePictureFile(picture, old);
  EXPECT_EQ(fileBytes(old), kSmallBmp);
  stat(old.c_str(), &status);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  umask(mask);

  // Through a link, the linked file is replaced and the link stays.
  std::filesystem::create_symlink(old, folder.path("link.bmp"));
  const TPicture red(makeRgbBitmap({{kRed}}));
  savePictureFile(red, folder.path("link.bmp"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path("link.bmp")));
  EXPECT_EQ(fileBytes(old), bmpFileContent(*red.bitmap()).bytes());

  EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.bmp", "link.bmp", "new.bmp", "old.bmp"}));
}

// What saving gives in a folder of its own: a new file with the permissions
// of a create, an old file replaced with its own permissions, and a write
// that fails part way (the file-size limit refuses it as a full disk would),
// which leaves the old file. Nothing else may be left in the folder.
// A write that fails part way, as on a full disk: the file-size limit
// refuses every byte past the first 1000.
std::string saveWithFilesOfAtMost1000Bytes(const TPicture& picture, const std::string& path) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limited);
  const std::string message = failureOf([&] { savePictureFile(picture, path); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  return message;
}

std::string saveOutcomes() {
  TempFolder folder;
  const mode_t mask = umask(022);
  const TPicture picture(TBitmap::blank(100, 100));  // 40054 bytes
  const std::vector<std::uint8_t> pictureBytes = bmpFileContent(*picture.bitmap()).bytes();
  const auto describe = [&](const std::string& name, const std::vector<std::uint8_t>& oldBytes) {
    struct stat status {};
    stat(folder.path(name).c_str(), &status);
    const std::vector<std::uint8_t> held = fileBytes(folder.path(name));
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", status.st_mode & 0777);
    return std::string(mode) + (held == pictureBytes ? " picture"
                                : held == oldBytes   ? " old"
                                                     : " other");
  };
  std::string outcomes;
  savePictureFile(picture, folder.path("new.bmp"));
  outcomes += "new: " + describe("new.bmp", {}) + "\n";

  const std::vector<std::uint8_t> oldBytes(300, 42);
  chmod(folder.write("old.bmp", oldBytes).c_str(), 0640);
  savePictureFile(picture, folder.path("old.bmp"));
  outcomes += "replaced: " + describe("old.bmp", oldBytes) + "\n";

  folder.write("photo.bmp", oldBytes);
  const std::string message = saveWithFilesOfAtMost1000Bytes(picture, folder.path("photo.bmp"));
  outcomes += "failed: " + message + ", " + describe("photo.bmp", oldBytes) + "\nleft:";
  for (const std::string& name : folder.names()) outcomes += " " + name;
  umask(mask);
  return outcomes;
}

// The new file is written without a name where the file system allows it,
// and under a temporary name where it does not (FAT, some network file
// systems; stood in for by a filter): the files are the same either way.
TEST(PictureFileTest, SavingWithOrWithoutUnnamedFilesGivesTheSameFiles) {
  const std::string expected =
      "new: 644 picture\nreplaced: 640 picture\nfailed: Stream write error, 644 old\n"
      "left: new.bmp old.bmp photo.bmp";
  EXPECT_EQ(saveOutcomes(), expected);
  const std::string named = inChildProcess([]() -> std::string {
    if (const std::string why = refuseUnnamedFiles(); !why.empty()) return "skip: " + why;
    return saveOutcomes();
  });
  if (named.starts_with("skip: ")) GTEST_SKIP() << named.substr(6);
  EXPECT_EQ(named, expected);
}

// A write that fails part way (the file-size limit refuses it as a full
// disk would) leaves the old file as it was and no new file behind.
TEST(PictureFileTest, AFailedWriteKeepsTheOldFile) {
  TempFolder folder;
  const std::vector<std::uint8_t> oldBytes(300, 42);
  const std::string target = folder.write("photo.bmp", oldBytes);
  const TPicture picture(TBitmap::blank(100, 100));  // 40054 bytes

  const std::string message = saveWithFilesOfAtMost1000Bytes(picture, target);

  EXPECT_EQ(message, "Stream write error");
  EXPECT_EQ(fileBytes(target), oldBytes);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"photo.bmp"});
}

// A file that replaces another is on the disk before it takes the name:
// where the disk cannot keep it, the old file stays. A new name risks no
// old file, and a file system that cannot sync is no failure.
TEST(PictureFileTest, AReplacingFileIsOnTheDiskBeforeItTakesTheName) {
  struct Case {
    const char* name;
    bool replacing;
    int failure;
    const char* message;
  };
  const Case cases[] = {
      {"the disk fails", true, EIO, "Stream write error"},
      {"the file system cannot sync", true, EINVAL, ""},
      {"a new name", false, EIO, ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const std::vector<std::uint8_t> oldBytes(300, 42);
    const std::string target =
        row.replacing ? folder.write("photo.bmp", oldBytes) : folder.path("photo.bmp");
    syncFailure = row.failure;
    const std::string message =
        failureOf([&] { savePictureFile(TPicture(TBitmap::blank(10, 10)), target); });
    syncFailure = 0;
    EXPECT_EQ(message, row.message);
    const bool saved = std::string_view(row.message).empty();
    if (saved) {
      EXPECT_EQ(fileBytes(target).size(), 454u);  // 10 x 10 at 32 bits, after the headers
    } else {
      EXPECT_EQ(fileBytes(target), oldBytes);
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"photo.bmp"});
  }
}

TEST(PictureFileTest, AFileThatCannotBeCreatedSaysWhy) {
  TempFolder folder;
  const TPicture picture(makeRgbBitmap({{kRed}}));
  const std::string inMissingFolder = folder.path("missing/out.bmp");
  EXPECT_EQ(failureOf([&] { savePictureFile(picture, inMissingFolder); }),
            "Cannot create file \"" + inMissingFolder + "\". No such file or directory");
  std::filesystem::create_directory(folder.path("folder.bmp"));
  EXPECT_EQ(failureOf([&] { savePictureFile(picture, folder.path("folder.bmp")); }),
            "Cannot create file \"" + folder.path("folder.bmp") + "\". Is a directory");
  if (geteuid() != 0) {
    const std::vector<std::uint8_t> oldBytes = {1, 2, 3};
    const std::string readOnly = folder.write("read-only.bmp", oldBytes);
    chmod(readOnly.c_str(), 0444);
    EXPECT_EQ(failureOf([&] { savePictureFile(picture, readOnly); }),
              "Cannot create file \"" + readOnly + "\". Permission denied");
    EXPECT_EQ(fileBytes(readOnly), oldBytes);
  }
}

// A device is written into, never replaced: /dev/full refuses every byte.
TEST(PictureFileTest, ADeviceIsWrittenInPlace) {
  struct stat status {};
  if (stat("/dev/full", &status) != 0 || !S_ISCHR(status.st_mode))
    GTEST_SKIP() << "no /dev/full character device: run the tests where /dev is mounted (not in a "
                    "bare chroot)";
  const TPicture picture(makeRgbBitmap({{kRed}}));
  EXPECT_EQ(failureOf([&] { savePictureFile(picture, "/dev/full"); }), "Stream write error");
  EXPECT_EQ(failureOf([&] { savePictureFile(picture, "/dev/null"); }), "");
  EXPECT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// A program that made the file and holds it open reads back what is written
// in place; a file renamed over the name it never sees.
TEST(PictureFileTest, WritingInPlaceKeepsTheFileAReaderHoldsOpen) {
  TempFolder folder;
  const std::string path = folder.write("held.png", {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'});
  const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const auto readBack = [held] {
    char bytes[16] = {};
    const ssize_t count = ::pread(held, bytes, sizeof bytes, 0);
    return std::string(bytes, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
  };
  FileContent content;
  content.head = {'n', 'e', 'w'};
  writeFileInPlace(path, content);
  EXPECT_EQ(readBack(), "new");
  content.head = {'r', 'e', 'n', 'a', 'm', 'e', 'd'};
  writeFileAtomically(path, content);
  EXPECT_EQ(readBack(), "new");
  ::close(held);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"held.png"});

  writeFileInPlace(folder.path("made.png"), content);
  EXPECT_EQ(fileBytes(folder.path("made.png")), content.head);
  std::filesystem::create_directory(folder.path("folder.png"));
  EXPECT_EQ(failureOf([&] { writeFileInPlace(folder.path("folder.png"), content); }),
            "Cannot create file \"" + folder.path("folder.png") + "\". Is a directory");
}

// Saves a 100 x 100 picture (40054 bytes) over `target`, whose bytes were
// `oldBytes`, and tells what came of it: the message, what the file holds
// (the old bytes, the new picture, something else, or no file), and the
// names left in its folder.
std::string saveOver(const std::string& target, const std::vector<std::uint8_t>& oldBytes) {
  const TPicture picture(TBitmap::blank(100, 100));
  const std::string message = failureOf([&] { savePictureFile(picture, target); });
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(target).parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  const std::vector<std::uint8_t> held = fileBytes(target);
  const char* state = !std::filesystem::exists(target)                    ? "no file"
                      : held == oldBytes                                  ? "old file intact"
                      : held == bmpFileContent(*picture.bitmap()).bytes() ? "new picture written"
                                                                          : "partly written";
  std::string outcome = message + "\n" + state + "\nleft:";
  for (const std::string& name : names) outcome += " " + name;
  return outcome;
}

// Root may write anywhere, so a test of permissions runs as the user nobody
// in a child process. Gives "" when the process may be refused, else why not.
std::string becomeAnOrdinaryUser() {
  if (::geteuid() != 0) return "";
  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
    return "cannot become the user nobody (" + systemErrorText(errno) +
           "): run the tests as root on a system that has that user";
  }
  return "";
}

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// Mounts a tmpfs with `options` at `folder`, in a mount namespace of this
// process's own, so that nothing outside it sees the mount. Root may do so
// at once; another user inside a user namespace, where the kernel allows
// one. Gives "" when mounted, else why not.
std::string mountSmallDisk(const std::string& folder, const char* options) {
  if (::unshare(CLONE_NEWNS) != 0) {
    const std::string uid = std::to_string(::geteuid());
    const std::string gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return "no mount namespace (" + systemErrorText(errno) +
             "): run the tests as root, or allow user namespaces (sysctl "
             "kernel.unprivileged_userns_clone=1)";
    if (!writeText("/proc/self/setgroups", "deny") ||
        !writeText("/proc/self/uid_map", "0 " + uid + " 1") ||
        !writeText("/proc/self/gid_map", "0 " + gid + " 1")) {
      return "no user mapping in the user namespace: run the tests as root";
    }
  }
  // Mounts made here must not reach the namespace the test runner is in.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "cannot make the mounts private (" + systemErrorText(errno) +
           "): run the tests as root, outside a chroot (whose / is no mount point)";
  }
  if (::mount("dapplix-test", folder.c_str(), "tmpfs", 0, options) != 0) {
    return "cannot mount a tmpfs (" + systemErrorText(errno) +
           "): run the tests as root where mounting is allowed";
  }
  return "";
}

// A disk that fills while the new file is written: a 32 KiB tmpfs holds the
// old file but not the new one. Where the folder takes no new file, the old
// one would be written into: the space is asked for first, and refused.
TEST(PictureFileTest, ADiskThatFillsDuringTheWriteSaysSo) {
  struct Case {
    const char* name;
    mode_t folderMode;
    bool unnamedRefused;
    const char* outcome;
  };
  const Case cases[] = {
      {"beside the old file, unnamed", 0777, false,
       "Stream write error\nold file intact\nleft: photo.bmp"},
      {"beside the old file, named", 0777, true,
       "Stream write error\nold file intact\nleft: photo.bmp"},
      {"into the old file", 0555, false, "Stream write error\nold file intact\nleft: photo.bmp"},
  };
  const std::vector<std::uint8_t> oldBytes(300, 42);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    ::chmod(folder.path("").c_str(), 0755);  // nobody must reach the disk inside
    const std::string disk = folder.path("disk");
    std::filesystem::create_directory(disk);
    const std::string outcome = inChildProcess([&]() -> std::string {
      if (const std::string why = mountSmallDisk(disk, "size=32k"); !why.empty())
        return "skip: " + why;
      const std::string target = disk + "/photo.bmp";
      std::ofstream(target, std::ios::binary)
          .write(reinterpret_cast<const char*>(oldBytes.data()), 300);
      ::chmod(target.c_str(), 0666);
      ::chmod(disk.c_str(), row.folderMode);
      if (row.folderMode != 0777) {
        if (const std::string why = becomeAnOrdinaryUser(); !why.empty()) return "skip: " + why;
      }
      if (row.unnamedRefused) {
        if (const std::string why = refuseUnnamedFiles(); !why.empty()) return "skip: " + why;
      }
      return saveOver(target, oldBytes);
    });
    if (outcome.starts_with("skip: ")) GTEST_SKIP() << outcome.substr(6);
    EXPECT_EQ(outcome, row.outcome);
  }
}

// Saving where the user may not write: the old file stays and no temporary
// file is left. A file the user may write in a folder that takes no new file
// is written into.
TEST(PictureFileTest, ASaveWithoutWritePermissionKeepsTheOldFile) {
  struct Case {
    const char* name;
    mode_t folderMode;
    std::optional<mode_t> fileMode;  // none: no file of that name yet
    std::string outcome;
    std::size_t oldSize = 300;  // the new picture takes 40054 bytes
  };
  const std::string refused = "Cannot create file \"{}\". Permission denied";
  const Case cases[] = {
      {"a read-only file in a folder open to all", 0777, 0444,
       refused + "\nold file intact\nleft: photo.bmp"},
      {"a read-only file in a folder without write permission", 0555, 0444,
       refused + "\nold file intact\nleft: photo.bmp"},
      {"a new name in a folder without write permission", 0555, std::nullopt,
       refused + "\nno file\nleft:"},
      {"a file open to all in a folder without write permission", 0555, 0666,
       "\nnew picture written\nleft: photo.bmp"},
      {"a larger file open to all in a folder without write permission", 0555, 0666,
       "\nnew picture written\nleft: photo.bmp", 100000},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::vector<std::uint8_t> oldBytes(row.oldSize, 42);
    TempFolder folder;
    ::chmod(folder.path("").c_str(), 0755);  // nobody must reach the folder inside
    const std::string locked = folder.path("locked");
    std::filesystem::create_directory(locked);
    const std::string target = locked + "/photo.bmp";
    if (row.fileMode) {
      std::ofstream(target, std::ios::binary)
          .write(reinterpret_cast<const char*>(oldBytes.data()),
                 static_cast<std::streamsize>(oldBytes.size()));
      ::chmod(target.c_str(), *row.fileMode);
    }
    ::chmod(locked.c_str(), row.folderMode);
    const std::string outcome = inChildProcess([&]() -> std::string {
      if (const std::string why = becomeAnOrdinaryUser(); !why.empty()) return "skip: " + why;
      return saveOver(target, oldBytes);
    });
    ::chmod(locked.c_str(), 0755);
    if (outcome.starts_with("skip: ")) GTEST_SKIP() << outcome.substr(6);
    std::string expected = row.outcome;
    if (const auto at = expected.find("{}"); at != std::string::npos)
      expected.replace(at, 2, target);
    EXPECT_EQ(outcome, expected);
  }
}

TEST(PictureFileTest, AnEmptyPictureWritesNothing) {
  TempFolder folder;
  savePictureFile(TPicture(), folder.path("out.bmp"));
  EXPECT_TRUE(folder.names().empty());
}

}  // namespace
