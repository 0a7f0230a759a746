#pragma once

#include <string>

#include "effects/effect_run.h"
#include "picture/picture.h"

// An image view and the picture slot it holds. The working view sizes itself
// to each picture whose sides are both above 0 and keeps its size when
// emptied; the effects read their scan size from it. The two hidden views
// have a fixed size.
class PictureSlot {
 public:
  enum class Sizing { Fixed, AutoSize };

  PictureSlot(int viewWidth, int viewHeight, Sizing sizing)
      : m_viewWidth(viewWidth), m_viewHeight(viewHeight), m_sizing(sizing) {}

  // A slot that nothing will read back, for a caller that knows so: it drops
  // what is put into it, so a snapshot taken into it keeps no rows shared and
  // the working picture's first write copies nothing.
  static PictureSlot unread(int viewWidth, int viewHeight) {
    PictureSlot slot(viewWidth, viewHeight, Sizing::Fixed);
    slot.m_dropsPictures = true;
    return slot;
  }

  const TPicture& Picture() const { return m_picture; }
  int viewWidth() const { return m_viewWidth; }
  int viewHeight() const { return m_viewHeight; }
  // The file the picture was loaded from, as LOAD was given it, or empty for
  // a picture no file gave. It travels with the picture from slot to slot,
  // so that step back after another LOAD names the file its picture came from.
  const std::string& loadedFrom() const { return m_loadedFrom; }

  // Copy into this slot: the old picture goes, an empty source empties it.
  void assign(const TPicture& picture, std::string loadedFrom = {});
  void assign(const PictureSlot& source) { assign(source.Picture(), source.loadedFrom()); }

  // The bitmap that pixel operations work on. An empty slot first gets a
  // white bitmap of the view's size; an icon or metafile cannot be edited.
  TBitmap& editAccess();

 private:
  TPicture m_picture;
  std::string m_loadedFrom;
  int m_viewWidth;
  int m_viewHeight;
  Sizing m_sizing;
  bool m_dropsPictures = false;
};

// The working slot as the effects see it, with the snapshot slot that takes
// a copy of it before an effect writes.
class EditedSlot final : public EditedPicture {
 public:
  EditedSlot(PictureSlot& working, PictureSlot& snapshot)
      : m_working(working), m_snapshot(snapshot) {}

  const TPicture& Picture() const override { return m_working.Picture(); }
  int viewWidth() const override { return m_working.viewWidth(); }
  int viewHeight() const override { return m_working.viewHeight(); }
  TBitmap& editAccess() override { return m_working.editAccess(); }
  void takeSnapshot() override { m_snapshot.assign(m_working); }

 private:
  PictureSlot& m_working;
  PictureSlot& m_snapshot;
};
