#include "session/session.h"

#include <stdexcept>

#include "session/commands.h"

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
      m_random(std::move(random)) {
  if (m_random == nullptr) throw std::invalid_argument("a session needs a random source");
}

void Session::setRandomSource(std::unique_ptr<RandomSource> random) {
  if (random == nullptr) throw std::invalid_argument("a session needs a random source");
  m_random = std::move(random);
}

void Session::load(const std::string& path, LoadReads reads) {
  switch (reads) {
    case LoadReads::Twice:
      loadCommand(pictureSlots(), path);
      return;
    case LoadReads::Once:
      loadOnceCommand(pictureSlots(), path);
      return;
  }
}

void Session::loadStream(int descriptor) { loadStreamCommand(pictureSlots(), descriptor); }

bool Session::save(const std::string& name, SaveName naming) {
  if (m_working.Picture().empty()) return false;
  switch (naming) {
    case SaveName::AppendBmp:
      saveCommand(pictureSlots(), name);
      break;
    case SaveName::AsGiven:
      saveAsGivenCommand(pictureSlots(), name);
      break;
  }
  return true;
}

bool Session::saveStream(int descriptor) {
  if (m_working.Picture().empty()) return false;
  saveStreamCommand(pictureSlots(), descriptor);
  return true;
}
