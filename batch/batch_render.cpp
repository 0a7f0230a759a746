/*
 * Writes a picture out again as a bitmap of its pixels' colours. runRender loads the input into a
 * session, makes the bitmap with renderedCopy or, for other kinds of picture, drawGraphic, and
 * saves it from the session's working slot. The result is false if drawGraphic yields nothing or
 * an exception is caught.
 */
#include "batch/batch_render.h"

#include <unistd.h>

#include <memory>
#include <ostream>

#include "batch/batch_run.h"
#include "batch/graphic_drawing.h"
#include "batch/shown_text.h"
#include "picture/messages.h"
#include "session/session.h"

namespace {

// Every pixel's colour as read, as a 24-bit uncompressed bitmap.
TBitmap renderedCopy(const TBitmap& bitmap) {
  const int width = bitmap.width();
  const int height = bitmap.height();
  // No columns means no pixels to convert; the bitmap is returned in the format it has.
  if (width == 0) return bitmap;
  const auto stride =
      static_cast<std::size_t>(TBitmap::rowStride(static_cast<std::uint64_t>(width), 24));
  PixelRows rows(stride * static_cast<std::size_t>(height));
  bitmap.withPixelReader([&](const auto& pixels) {
    for (int y = 0; y < height; ++y) {
      // Rows are stored bottom first, as RowOrder::BottomUp below declares: with a height of 3, y
      // = 0 goes to row 2 of the buffer and y = 2 to row 0.
      std::uint8_t* out = rows.data() + static_cast<std::size_t>(height - 1 - y) * stride;
      for (int x = 0; x < width; ++x) {
        const TColor color = pixels.read(x, y);
        out[3 * x] = blueOf(color);
        out[3 * x + 1] = greenOf(color);
        out[3 * x + 2] = redOf(color);
      }
    }
  });
  auto format = std::make_shared<const PixelFormat>(24, std::nullopt, std::vector<TColor>{});
  return TBitmap(width, height, std::move(format), RowOrder::BottomUp, std::move(rows));
}

}  // namespace

bool runRender(const RenderRequest& request, std::ostream& errors) {
  try {
    // No command reads the snapshot or initial slot back, so the working
    // slot alone holds the picture.
    Session session(std::make_unique<ClockRandomSource>(),
                    Session::SlotsRead{.snapshot = false, .initial = false});
    if (request.inputIsStandardInput) {
      session.loadStream(STDIN_FILENO);
    } else {
      session.load(request.input, Session::LoadReads::Once);
    }
    std::optional<TBitmap> rendered;
    if (const TBitmap* bitmap = session.working().Picture().bitmap()) {
      rendered = renderedCopy(*bitmap);
    } else {
      rendered = drawGraphic(session.working().Picture());
    }
    if (rendered) {
      // The save below writes the session's picture, so the drawn bitmap must replace the loaded
      // one first.
      session.working().assign(TPicture(std::move(*rendered)));
      if (request.outputIsStandardOutput) {
        session.saveStream(STDOUT_FILENO);
      } else {
        session.save(request.output, Session::SaveName::AsGiven);
      }
      // Asked for only after the save has succeeded; a note goes to the error stream, apart from
      // the picture's bytes, and leaves the result true.
      const std::string note = savedFileNote(session.working().Picture(), request.output,
                                             request.outputIsStandardOutput);
      if (!note.empty()) errors << "dapplix-batch: " << note << '\n';
    } else {
      errors << "dapplix-batch: this build draws bitmaps only; icons and metafiles need the "
                "window's build\n";
      return false;
    }
  } catch (const std::exception& failure) {
    errors << shownMessage(errorBoxText(failureMessage(failure)), {request.input, request.output})
           << '\n';
    return false;
  }
  return true;
}
