#include "session/session.h"

namespace {

PictureSlot hiddenSlot(bool read) {
  return read ? PictureSlot(Session::kHiddenViewSide, Session::kHiddenViewSide,
                            PictureSlot::Sizing::Fixed)
              : PictureSlot::unread(Session::kHiddenViewSide, Session::kHiddenViewSide);
}

}  // namespace

Session::Session() : Session(std::make_unique<ClockRandomSource>()) {}

Session::Session(std::unique_ptr<RandomSource> random, SlotsRead read)
    : m_working(kWorkingViewWidth, kWorkingViewHeight, PictureSlot::Sizing::AutoSize),
      m_snapshot(hiddenSlot(read.snapshot)),
      m_initial(hiddenSlot(read.initial)),
      m_random(std::move(random)) {}
