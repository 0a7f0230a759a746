// dapplix-thumbnailer run as a file manager runs it: a separate process
// with a file in, a PNG out, and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "picture/picture_file.h"
#include "tests/support/child_process.h"
#include "tests/support/icon_builder.h"
#include "tests/support/metafile_builder.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kThumbnailer = DAPPLIX_THUMBNAILER_PATH;
const std::string kMetafiles = std::string(DAPPLIX_TEST_DATA_DIR) + "/metafiles/";

struct Outcome {
  int status = -1;
  std::string errors;
};

// Runs `arguments` (the program first) with the test's environment, the
// variables in `changed` set to new values; standard error is caught.
Outcome run(const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& changed = {}) {
  const ChildEnvironment environment(changed);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const TempFolder caught;
  const std::string errorsPath = caught.path("errors");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  Outcome outcome;
  const bool spawned =
      posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.envp()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (spawned) {
    int status = 0;
    waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::vector<std::uint8_t> errors = fileBytes(errorsPath);
  outcome.errors.assign(errors.begin(), errors.end());
  return outcome;
}

Outcome thumbnail(const std::string& input, const std::string& output, int side) {
  return run({kThumbnailer, "-s", std::to_string(side), input, output});
}

// How many of the image's opaque pixels lie within `tolerance` of the
// colour in every channel.
int pixelsNear(const PngImage& image, std::uint32_t rgb, int tolerance = 40) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* pixel = image.at(x, y);
      const int channels[3] = {static_cast<int>(rgb >> 16 & 0xFF),
                               static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)};
      bool near = pixel[3] == 255;
      for (int channel = 0; channel < 3; ++channel)
        near = near && std::abs(pixel[channel] - channels[channel]) <= tolerance;
      count += near;
    }
  }
  return count;
}

TEST(ThumbnailerTest, RealMetafilesFitEachSizeWithTheirAspectAndShowTheirDrawing) {
  for (const char* name : {"libreoffice.emf", "libreoffice.wmf", "inkscape.emf", "inkscape.wmf"}) {
    const TPicture picture = loadPictureFile(kMetafiles + name);
    for (const int side : {128, 256}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(side));
      TempFolder folder;
      const Outcome outcome = thumbnail(kMetafiles + name, folder.path("out.png"), side);
      ASSERT_EQ(outcome.status, 0) << outcome.errors;
      EXPECT_EQ(outcome.errors, "");
      const std::optional<PngImage> image = readPng(folder.path("out.png"));
      ASSERT_TRUE(image);
      // All four are wider than tall.
      EXPECT_EQ(image->width, side);
      EXPECT_NEAR(image->height, static_cast<double>(side) * picture.height() / picture.width(),
                  1.0);
      // The drawing's filled shapes and its text, each in its colour.
      EXPECT_GT(pixelsNear(*image, 0x4060FF), side * side / 50) << "the blue rectangle";
      EXPECT_GT(pixelsNear(*image, 0xFFC000), side * side / 50) << "the orange ellipse";
      EXPECT_GT(pixelsNear(*image, 0x00A000), side * side / 50) << "the green trapezoid";
      EXPECT_GT(pixelsNear(*image, 0x800080), side / 8) << "the purple text";
      EXPECT_EQ(folder.names(), std::vector<std::string>{"out.png"});
    }
  }
}

// Tumbler makes the output file, keeps it open, and reads the thumbnail
// back through that descriptor once the thumbnailer has ended.
TEST(ThumbnailerTest, AnOutputFileTheCallerHoldsOpenGetsTheThumbnail) {
  TempFolder folder;
  const std::string output = folder.write("tumbler-1234567.png", {});
  const int held = ::open(output.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(thumbnail(kMetafiles + "inkscape.wmf", output, 128).status, 0);
  std::uint8_t header[24] = {};
  EXPECT_EQ(::pread(held, header, sizeof header, 0), 24);
  ::close(held);
  // The PNG signature, then IHDR's width: 128, big-endian.
  EXPECT_EQ(std::vector<std::uint8_t>(header, header + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  EXPECT_EQ(std::vector<std::uint8_t>(header + 16, header + 20),
            (std::vector<std::uint8_t>{0, 0, 0, 128}));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"tumbler-1234567.png"});
}

TEST(ThumbnailerTest, IconsAreMadeSmallerToFitAndNeverEnlarged) {
  TempFolder folder;
  icon_builder::IconFile wide;
  wide.images = {icon_builder::filledPngImage(300, 150, 0, 0x80, 0xFF)};
  // 2 x 1 at 32 bits with alpha: opaque red, then clear.
  icon_builder::IconFile small;
  small.images = {
      icon_builder::bmpImageOf(2, 1, 32, {}, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, {0, 0, 0, 0})};
  const std::string wideIcon = folder.write("wide.ico", wide.bytes());
  const std::string smallIcon = folder.write("small.ico", small.bytes());
  for (const int side : {128, 256}) {
    SCOPED_TRACE(side);
    ASSERT_EQ(thumbnail(wideIcon, folder.path("wide.png"), side).status, 0);
    const std::optional<PngImage> shrunk = readPng(folder.path("wide.png"));
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->width, side);
    EXPECT_EQ(shrunk->height, side / 2);
    EXPECT_EQ(pixelsNear(*shrunk, 0x0080FF, 0), side * side / 2);

    ASSERT_EQ(thumbnail(smallIcon, folder.path("small.png"), side).status, 0);
    const std::optional<PngImage> kept = readPng(folder.path("small.png"));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->width, 2);
    ASSERT_EQ(kept->height, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(kept->at(0, 0), kept->at(0, 0) + 4),
              (std::vector<std::uint8_t>{0xFF, 0, 0, 0xFF}));
    EXPECT_EQ(kept->at(1, 0)[3], 0);
  }
}

// A file that cannot be drawn gives exit 1, the reason in one line, and no
// output: neither a new file nor a change to the one there.
TEST(ThumbnailerTest, ADamagedOrOverBudgetFileGivesExit1AndLeavesTheOutputAlone) {
  TempFolder folder;
  const std::vector<std::uint8_t> whole = fileBytes(kMetafiles + "libreoffice.emf");
  EmfFile huge;  // 132 bytes claiming 17320 x 17320 pixels: past the budget
  huge.width = 17320;
  huge.height = 17320;
  WmfFile sizeless;  // no placeable header and no window extent
  sizeless.objects = 0;
  icon_builder::IconFile damagedIcon;
  damagedIcon.images = {icon_builder::damagedPngImage(4, 4)};
  struct Case {
    const char* name;
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"a metafile cut short",
       folder.write("cut.emf",
                    std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)),
       "Metafile is not valid."},
      {"bytes of no metafile", folder.write("noise.wmf", {1, 2, 3, 4, 5, 6, 7, 8}),
       "Metafile is not valid."},
      {"an empty metafile file", folder.write("empty.emf", {}), "Metafile is not valid."},
      {"a frame past the drawing budget", folder.write("huge.emf", huge.bytes()),
       "Metafile is not valid."},
      {"an icon without an image to show", folder.write("damaged.ico", damagedIcon.bytes()),
       "Icon image is not valid."},
      {"a metafile of no size", folder.write("sizeless.wmf", sizeless.bytes()),
       "the picture is empty (0 x 0), so there is nothing to draw."},
      {"no picture at all", folder.write("notes.txt", {'n', 'o'}),
       "Unknown picture file extension (.txt)"},
      {"a missing file", folder.path("missing.emf"),
       "Cannot open file \"" + folder.path("missing.emf") + "\". No such file or directory."},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const TempFolder out;
    const Outcome fresh = thumbnail(row.input, out.path("new.png"), 128);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.errors, "dapplix-thumbnailer: " + row.input + ": " + row.message + "\n");
    EXPECT_TRUE(out.names().empty());
    out.write("old.png", {'o', 'l', 'd'});
    EXPECT_EQ(thumbnail(row.input, out.path("old.png"), 256).status, 1);
    EXPECT_EQ(out.names(), std::vector<std::string>{"old.png"});
    EXPECT_EQ(fileBytes(out.path("old.png")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  }
}

// Qt's fills wait on its thread pool: where the process can make no thread
// at all, the thumbnailer says so at once instead of waiting for ever.
TEST(ThumbnailerTest, WithNoThreadToBeHadItSaysOutOfMemory) {
  const TempFolder out;
  const std::string input = kMetafiles + "libreoffice.emf";
  const Outcome outcome =
      run({kThumbnailer, "-s", "128", input, out.path("new.png")},
          {{"LD_PRELOAD", DAPPLIX_THREAD_LIMIT_PATH}, {"DAPPLIX_THREADS_ALLOWED", "0"}});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.errors, "dapplix-thumbnailer: " + input + ": Out of memory.\n");
  EXPECT_TRUE(out.names().empty());
}

TEST(ThumbnailerTest, ACommandLineNotUnderstoodGivesExit2AndOneLine) {
  const Outcome none = run({kThumbnailer});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.errors,
            "dapplix-thumbnailer: give the picture file and the PNG file to write, not 0 files "
            "(see dapplix-thumbnailer --help)\n");
  EXPECT_EQ(run({kThumbnailer, "-s", "0", "a.emf", "a.png"}).status, 2);
  EXPECT_EQ(run({kThumbnailer, "--help"}).status, 0);
}

// An enhanced metafile of 200 x 60 pixels with "Dapplix" in 40-pixel Arial,
// which no Debian font is named: only fontconfig's rules say which draws it.
std::vector<std::uint8_t> arialText() {
  Fields font;
  font.u32(1).i32(-40).i32(0).i32(0).i32(0).i32(400);
  font.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0x22);
  std::u16string face = u"Arial";
  face.resize(32, u'\0');
  font.wide(face);
  // EMRTEXT: reference point, count, string offset, options, rectangle,
  // advances offset (none); then the string.
  Fields text;
  text.i32s({0, 0, 0, 0}).u32(1).f32(1).f32(1).i32(10).i32(10).u32(7);
  text.u32(76).u32(0).i32s({0, 0, -1, -1}).u32(0).wide(u"Dapplix");
  EmfFile file;
  file.width = 200;
  file.height = 60;
  file.records = {emfRecord(82, font), emfRecord(37, Fields().u32(1)), emfRecord(84, text)};
  return file.bytes();
}

// Which of the system's top folders are links into /usr, as the sandbox
// shows them.
std::vector<std::string> systemFolders() {
  std::vector<std::string> arguments = {"--ro-bind", "/usr", "/usr"};
  for (const std::string folder : {"/bin", "/lib", "/lib64", "/sbin"}) {
    if (std::filesystem::is_symlink(folder)) {
      arguments.insert(arguments.end(), {"--symlink", "/usr" + folder, folder});
    } else if (std::filesystem::exists(folder)) {
      arguments.insert(arguments.end(), {"--ro-bind", folder, folder});
    }
  }
  return arguments;
}

// GNOME's thumbnail factory runs a thumbnailer in bubblewrap: /usr, the
// loader's cache, the font cache and the alternatives, no home, no
// /etc/fonts, no runtime folder, with the caller's environment; the output
// folder is the sandbox's /tmp and the input is bound into it. There the
// thumbnail must come out as it does outside, and nothing else may be left
// in the output folder, which the factory removes.
TEST(ThumbnailerTest, InGnomesSandboxItDrawsAsOnTheDesktopAndLeavesNothingBehind) {
  const std::string bwrap = "/usr/bin/bwrap";
  if (!std::filesystem::exists(bwrap)) GTEST_SKIP() << "no bubblewrap (Debian's bubblewrap)";
  if (run({bwrap, "--ro-bind", "/", "/", "--unshare-all", "/bin/true"}).status != 0)
    GTEST_SKIP() << "bubblewrap cannot make a sandbox on this machine";
  TempFolder folder;
  const std::string programFolder = std::filesystem::path(kThumbnailer).parent_path();
  for (const std::string& input :
       {folder.write("arial.emf", arialText()), kMetafiles + "libreoffice.wmf"}) {
    SCOPED_TRACE(input);
    const std::string extension = std::filesystem::path(input).extension();
    ASSERT_EQ(thumbnail(input, folder.path("desktop.png"), 256).status, 0);

    // The factory's own folder for the output, which only it may enter.
    const TempFolder out;
    std::vector<std::string> command = {bwrap};
    for (const std::string& argument : systemFolders()) command.push_back(argument);
    const std::string inside = "/tmp/gnome-desktop-file-to-thumbnail" + extension;
    command.insert(command.end(), {"--ro-bind-try",
                                   "/etc/ld.so.cache",
                                   "/etc/ld.so.cache",
                                   "--ro-bind-try",
                                   "/var/cache/fontconfig",
                                   "/var/cache/fontconfig",
                                   "--ro-bind-try",
                                   "/etc/alternatives",
                                   "/etc/alternatives",
                                   "--proc",
                                   "/proc",
                                   "--dev",
                                   "/dev",
                                   "--chdir",
                                   "/",
                                   "--setenv",
                                   "GIO_USE_VFS",
                                   "local",
                                   "--unshare-all",
                                   "--die-with-parent",
                                   "--bind",
                                   out.path(""),
                                   "/tmp",
                                   "--ro-bind",
                                   input,
                                   inside,
                                   "--ro-bind",
                                   programFolder,
                                   "/opt/dapplix",
                                   "/opt/dapplix/dapplix-thumbnailer",
                                   "-s",
                                   "256",
                                   inside,
                                   "/tmp/gnome-desktop-thumbnailer.png"});
    const Outcome sandboxed = run(
        command,
        {{"XDG_RUNTIME_DIR", "/run/user/4242"}, {"HOME", "/home/nobody-here"}, {"TMPDIR", "/tmp"}});
    ASSERT_EQ(sandboxed.status, 0) << sandboxed.errors;
    // The input's name is bound onto an empty file that the factory removes.
    EXPECT_EQ(out.names(), (std::vector<std::string>{"gnome-desktop-file-to-thumbnail" + extension,
                                                     "gnome-desktop-thumbnailer.png"}));
    const std::optional<PngImage> desktop = readPng(folder.path("desktop.png"));
    const std::optional<PngImage> inSandbox = readPng(out.path("gnome-desktop-thumbnailer.png"));
    ASSERT_TRUE(desktop && inSandbox);
    EXPECT_EQ(inSandbox->width, desktop->width);
    EXPECT_EQ(inSandbox->height, desktop->height);
    EXPECT_TRUE(inSandbox->rgba == desktop->rgba) << "drawn otherwise than on the desktop";
  }
}

}  // namespace
