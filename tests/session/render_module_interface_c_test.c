// Compiled as C (and never run): the drawing module's boundary is plain C,
// so nothing of either side's C++ runtime can cross it.
#include "session/render_module_interface.h"

int32_t drawOnce(DapplixDrawGraphicFunction draw, DapplixFreeDrawingFunction release) {
  static const uint8_t bytes[1] = {0};
  DapplixDrawing drawing;
  const int32_t status = draw(bytes, sizeof bytes, kDapplixIcon, 0, &drawing);
  release(&drawing);
  return status == kDapplixDrawn ? drawing.width : -1;
}
