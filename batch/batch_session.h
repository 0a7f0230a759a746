#pragma once

#include <cstdint>
#include <optional>

#include "effects/effect_run.h"
#include "effects/gauge.h"
#include "effects/random_source.h"
#include "picture/commands.h"
#include "picture/picture.h"

// What the window holds for its commands, without the window: the three
// slots with the window's view sizes, the random source, the gauge and the
// colour list's selection.
class BatchSession {
 public:
  // Which slots a later step reads back. A slot nothing reads drops what is
  // put into it, so that an effect's first write need not copy the picture
  // to keep an unseen snapshot or initial picture intact.
  struct SlotsRead {
    bool snapshot;
    bool initial;
  };

  BatchSession(std::optional<std::uint64_t> seed, ProgressSink* progress, SlotsRead read)
      : m_snapshot(read.snapshot ? PictureSlot(6, 6, PictureSlot::Sizing::Fixed)
                                 : PictureSlot::unread(6, 6)),
        m_initial(read.initial ? PictureSlot(6, 6, PictureSlot::Sizing::Fixed)
                               : PictureSlot::unread(6, 6)),
        m_random(seed ? ClockRandomSource(*seed) : ClockRandomSource()),
        m_gauge(progress) {}

  PictureSlots slots() { return {m_working, m_snapshot, m_initial}; }
  EffectTarget effectTarget() { return {m_working, m_snapshot, m_random, m_gauge}; }
  const PictureSlot& working() const { return m_working; }
  // The colour list's selection, as the window's list starts: clBlack.
  TColor selectedColor() const { return m_selectedColor; }
  void setSelectedColor(TColor color) { m_selectedColor = color; }

 private:
  PictureSlot m_working{25, 24, PictureSlot::Sizing::AutoSize};
  PictureSlot m_snapshot;
  PictureSlot m_initial;
  ClockRandomSource m_random;
  Gauge m_gauge;
  TColor m_selectedColor = clBlack;
};
