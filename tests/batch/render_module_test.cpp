#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "session/render_module_interface.h"
#include "tests/support/batch_tool.h"
#include "tests/support/icon_builder.h"
#include "tests/support/metafile_builder.h"
#include "tests/support/scoped_variable.h"

namespace {

// The drawing module loaded as the tool loads it, and called across its C
// boundary only.
struct RenderModule {
  DapplixDrawGraphicFunction draw = nullptr;
  DapplixFreeDrawingFunction free = nullptr;
};

// The library is opened on the first call and never closed here, so the pointers stay usable by
// later tests. A failed load leaves both null, which SetUp turns into a failed assertion.
const RenderModule& renderModule() {
  static const RenderModule module = [] {
    void* handle = dlopen(DAPPLIX_RENDER_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return RenderModule{};
    return RenderModule{
        reinterpret_cast<DapplixDrawGraphicFunction>(dlsym(handle, kDrawGraphicName)),
        reinterpret_cast<DapplixFreeDrawingFunction>(dlsym(handle, kFreeDrawingName))};
  }();
  return module;
}

struct Drawn {
  std::int32_t status = -1;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
  std::string message;
};

// Copies pixels and message into a Drawn before the module frees its drawing, so the result owns
// its data. Needs both entry points to be non-null, which SetUp has checked.
Drawn draw(const std::vector<std::uint8_t>& bytes, std::int32_t kind, std::uint32_t background) {
  const RenderModule& module = renderModule();
  DapplixDrawing drawing{};
  Drawn drawn;
  drawn.status = module.draw(bytes.data(), bytes.size(), kind, background, &drawing);
  drawn.width = drawing.width;
  drawn.height = drawing.height;
  if (drawing.bgr != nullptr) {
    // Rows are packed without padding, three bytes a pixel: 2 x 1 gives 6 bytes. Starting with
    // std::size_t keeps the product out of int.
    drawn.bgr.assign(drawing.bgr, drawing.bgr + std::size_t{3} * drawing.width * drawing.height);
  }
  drawn.message = drawing.message;
  module.free(&drawing);
  EXPECT_EQ(drawing.bgr, nullptr);
  return drawn;
}

class RenderModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(renderModule().draw, nullptr) << DAPPLIX_RENDER_MODULE_PATH << ": " << dlerror();
    ASSERT_NE(renderModule().free, nullptr);
  }
};

TEST_F(RenderModuleTest, IconsAndMetafilesAreDrawnFromTheirBytes) {
  // 2 x 1 at 32 bits: opaque red, then transparent, so the background shows.
  icon_builder::IconFile icon;
  icon.images = {
      icon_builder::bmpImageOf(2, 1, 32, {}, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, {0, 0, 0, 0})};
  const Drawn iconDrawn = draw(icon.bytes(), kDapplixIcon, 0x00302010);
  EXPECT_EQ(iconDrawn.status, kDapplixDrawn);
  EXPECT_EQ(iconDrawn.width, 2);
  EXPECT_EQ(iconDrawn.height, 1);
  // The background 0x00302010 holds blue in its highest colour byte, so the transparent pixel
  // comes out as 0x30, 0x20, 0x10 in blue, green, red order.
  EXPECT_EQ(iconDrawn.bgr, (std::vector<std::uint8_t>{0, 0, 0xFF, 0x30, 0x20, 0x10}));
  EXPECT_EQ(iconDrawn.message, "");

  // A metafile of 3 x 2 pixels that draws nothing: the background alone.
  EmfFile metafile;
  metafile.width = 3;
  metafile.height = 2;
  const Drawn metafileDrawn = draw(metafile.bytes(), kDapplixMetafile, 0x00302010);
  EXPECT_EQ(metafileDrawn.status, kDapplixDrawn);
  EXPECT_EQ(metafileDrawn.width, 3);
  EXPECT_EQ(metafileDrawn.height, 2);
  std::vector<std::uint8_t> background;
  for (int pixel = 0; pixel < 6; ++pixel) background.insert(background.end(), {0x30, 0x20, 0x10});
  EXPECT_EQ(metafileDrawn.bgr, background);
}

// Whatever fails inside the module comes back as a status with the text the
// user would read, never as an exception through the boundary.
TEST_F(RenderModuleTest, FailuresComeBackAsAStatusAndTheirMessage) {
  const std::vector<std::uint8_t> notAPicture = {1, 2, 3, 4};
  struct Case {
    const char* name;
    std::int32_t kind;
    const char* message;
  };
  // The same four bytes serve every row, so only the kind decides which message comes back.
  const Case cases[] = {
      {"bytes that are no icon", kDapplixIcon, "Icon image is not valid"},
      {"bytes that are no metafile", kDapplixMetafile, "Metafile is not valid"},
      {"a kind the module does not know", 7, "Unknown kind of graphic to draw"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Drawn drawn = draw(notAPicture, row.kind, 0);
    EXPECT_EQ(drawn.status, kDapplixDrawFailed);
    EXPECT_EQ(drawn.message, row.message);
    EXPECT_TRUE(drawn.bgr.empty());
  }
}

// Qt hands a fill of many rows to its thread pool and waits for it. The
// tool runs with thread creation refused past a limit, as on a machine out
// of room for stacks, whatever its number of cores: with no thread to be
// had it says so at once, and with as many as the cores it draws, never
// waiting on a thread that was not made.
TEST(RenderModuleThreadsTest, ADrawingThatCanMakeNoThreadSaysOutOfMemory) {
  TempFolder folder;
  EmfFile metafile;
  metafile.width = 300;
  metafile.height = 400;
  metafile.records = {emfRecord(43, Fields().i32s({10, 10, 290, 390}))};  // EMR_RECTANGLE
  const std::string input = folder.write("tall.emf", metafile.bytes());
  const ScopedVariable preload("LD_PRELOAD", DAPPLIX_THREAD_LIMIT_PATH);
  const struct Row {
    const char* name;
    const char* allowed;
    int status;
    const char* errors;
  } rows[] = {
      {"no thread to be had", "0", 1, "Out of memory.\n"},
      {"as many threads as cores", "cores", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScopedVariable allowed("DAPPLIX_THREADS_ALLOWED", row.allowed);
    const Outcome outcome = run(folder, {"--render", input, "-o", folder.path("out.bmp")});
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.err, row.errors);
    EXPECT_EQ(std::filesystem::exists(folder.path("out.bmp")), row.status == 0);
    std::filesystem::remove(folder.path("out.bmp"));
  }
}

}  // namespace
