/*
 * Holds the state behind the commands and moves pictures between the working, snapshot and initial
 * slots. Loads fill the working and initial slots, saves write the working one, and the history
 * calls copy a slot back over it. No load touches the snapshot, which is filled through m_edited
 * when an effect asks for it.
 */
#include "session/session.h"

#include <stdexcept>

#include "picture/picture_file.h"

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
  // The pointer has been moved into the member by now, so the member is tested and not the emptied
  // parameter.
  if (m_random == nullptr) throw std::invalid_argument("a session needs a random source");
}

void Session::setRandomSource(std::unique_ptr<RandomSource> random) {
  // Checked before the move, so a refused null leaves the current source in place.
  if (random == nullptr) throw std::invalid_argument("a session needs a random source");
  m_random = std::move(random);
}

void Session::load(const std::string& path, LoadReads reads) {
  if (reads == LoadReads::Twice) {
    loadTwice(path, loadPictureFileAgain);
    return;
  }
  const TPicture picture = loadPictureFile(path);
  m_working.assign(picture, path);
  m_initial.assign(picture, path);
}

void Session::loadTwice(const std::string& path, const ReadAgain& readAgain) {
  const TPicture first = loadPictureFile(path);
  m_working.assign(first, path);
  m_initial.assign(readAgain(path, first), path);
}

void Session::loadStream(int descriptor) {
  const TPicture picture = loadPictureStream(descriptor);
  // Assigning without a path clears the name of a file loaded earlier.
  m_working.assign(picture);
  m_initial.assign(picture);
}

bool Session::save(const std::string& name, SaveName naming) {
  if (m_working.Picture().empty()) return false;
  savePictureFile(m_working.Picture(), naming == SaveName::AppendBmp ? name + ".bmp" : name);
  return true;
}

bool Session::saveStream(int descriptor) {
  if (m_working.Picture().empty()) return false;
  writePictureStream(m_working.Picture(), descriptor);
  return true;
}

// An initial slot built as unread stays empty, so copying it empties the working slot.
void Session::initialImage() { m_working.assign(m_initial); }

void Session::stepBack() { m_working.assign(m_snapshot); }
