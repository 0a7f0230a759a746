#pragma once

// The Qt drawing of icons and metafiles lives in a module of its own, which
// dapplix-batch loads only when it renders one: linking Qt into the tool
// would cost every run Qt's start-up. The tool carries its own copy of the
// C++ runtime and the module uses the shared one, so only C crosses between
// them: the file's bytes in, a status and a drawing the module allocated
// out, freed by the module again. Nothing is thrown across. This header is
// C, so that nothing else can slip into the boundary.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

static const char kRenderModuleName[] = "dapplix-render.so";
static const char kDrawGraphicName[] = "dapplixDrawGraphic";
static const char kFreeDrawingName[] = "dapplixFreeDrawing";

// What the bytes are; the module reads them again as that kind.
enum DapplixGraphicKind { kDapplixIcon = 1, kDapplixMetafile = 2 };

enum DapplixDrawStatus {
  kDapplixDrawn = 0,
  kDapplixOutOfMemory = 1,
  // The drawing's `message` says why, as the user reads it.
  kDapplixDrawFailed = 2
};

typedef struct DapplixDrawing {
  int32_t width;
  int32_t height;
  // Rows top first, 3 bytes a pixel (blue, green, red), no padding; null
  // for a drawing with no area.
  uint8_t* bgr;
  // Ends in a zero byte; empty unless the drawing failed.
  char message[256];
} DapplixDrawing;

// Draws the icon or metafile in `bytes` over `background` (0x00BBGGRR) as
// the window's view shows it. Returns a DapplixDrawStatus; `drawing` is
// filled in whatever the status, and must go back to the module's
// DapplixFreeDrawingFunction.
typedef int32_t (*DapplixDrawGraphicFunction)(const uint8_t* bytes, size_t size, int32_t kind,
                                              uint32_t background, DapplixDrawing* drawing);
typedef void (*DapplixFreeDrawingFunction)(DapplixDrawing* drawing);

#ifdef __cplusplus
}
#endif
