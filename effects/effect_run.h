#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "effects/effect_threads.h"
#include "effects/gauge.h"
#include "effects/random_source.h"
#include "picture/picture.h"
#include "picture/system_colors.h"

// What an effect needs of the picture it works on, from whoever holds it
// (the session's working and snapshot slots): the view's size, which is the
// scan size, edit access to the bitmap, and a copy kept for one level of
// step back. An effect calls each of these once, never per pixel.
class EditedPicture {
 public:
  virtual ~EditedPicture() = default;
  virtual const TPicture& Picture() const = 0;
  // The picture's size, or the last size when it is empty.
  virtual int viewWidth() const = 0;
  virtual int viewHeight() const = 0;
  // An empty picture first becomes a white bitmap of the view's size; an
  // icon or metafile fails with kNotABitmap.
  virtual TBitmap& editAccess() = 0;
  virtual void takeSnapshot() = 0;
};

// What every effect works on: the picture (shown, edited, with its
// snapshot), the random source, the gauge, the desktop's colours that
// system-colour references draw as, and the threads it may use.
struct EffectTarget {
  EditedPicture& picture;
  RandomSource& random;
  Gauge& gauge;
  const SystemColors& systemColors;
  EffectThreads& threads;
};

// The steps that all effects share. A failure anywhere ends the effect at
// once: what was written stays, and the gauge keeps the value it reached.
class EffectRun {
 public:
  explicit EffectRun(const EffectTarget& target) : m_target(target) {}

  void takeSnapshot() { m_target.picture.takeSnapshot(); }
  std::int32_t readParameter(std::string_view text);
  void reseed() { m_target.random.reseed(); }
  RandomSource& random() { return m_target.random; }
  const SystemColors& systemColors() const { return m_target.systemColors; }
  const ThreadUse& threads() const { return m_target.threads.use(); }
  // The threads for work like a scan of `positions` positions, or null
  // where that keeps to the calling thread.
  ParallelRun* threadsForWork(std::int64_t positions) {
    const int count = threads().threadsFor(positions);
    return count > 1 ? &m_target.threads.pool(count) : nullptr;
  }

  // The scan size is the working view's, which is the picture's size, or the
  // last size when the slot is empty.
  int scanWidth() const { return m_target.picture.viewWidth(); }
  int scanHeight() const { return m_target.picture.viewHeight(); }

  // Starts counting positions; the gauge steps once every positions / 100.
  // With fewer than 100 positions that interval is 0, and the gauge does not
  // step during the scan (it still shows 100 and 0 at the end).
  void startScan(std::int64_t positions) {
    m_interval = positions / 100;
    m_untilStep = m_interval;
  }
  // Called before each scan position.
  void tick() { tickMany(1); }
  // The ticks of `count` positions at once, for a scan that cannot fail
  // between them: the gauge takes the same steps.
  void tickMany(std::int64_t count) {
    if (m_interval == 0) return;
    while (count >= m_untilStep) {
      count -= m_untilStep;
      m_untilStep = m_interval;
      m_target.gauge.setProgress(m_target.gauge.Progress() + 1);
    }
    m_untilStep -= count;
  }
  // The working bitmap for a scan whose first pixel operation follows its
  // first tick; an icon or metafile fails there, after that tick.
  TBitmap& bitmapForScan();
  // The working bitmap for a pixel operation before any tick; an empty slot
  // gets a white one, and an icon or metafile fails here.
  TBitmap& editAccess() { return m_target.picture.editAccess(); }
  void finish() {
    m_target.gauge.setProgress(100);
    m_target.gauge.setProgress(0);
  }

 private:
  EffectTarget m_target;
  std::int64_t m_interval = 0;
  std::int64_t m_untilStep = 0;
};

// Work in parts on the run's threads, or one part after another on the
// calling thread where there are none.
inline ForEachPart partsOn(ParallelRun* parallel) {
  return [parallel](std::size_t count, const std::function<void(std::size_t)>& part) {
    if (parallel != nullptr) {
      parallel->forEachPart(count, part);
      return;
    }
    for (std::size_t at = 0; at < count; ++at) part(at);
  };
}

// A large picture's rows copied in parts on the run's threads; empty where
// there are none, for the bitmap's own copy.
inline ByteCopy copyOn(ParallelRun* parallel) {
  if (parallel == nullptr) return {};
  return [parallel](std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
    copyInParts(*parallel, to, from, bytes);
  };
}

// Positions that an effect's threads report done, for the calling thread
// alone to step the gauge by: a window repaints it on its own thread, and
// the steps are those of one thread, only taken later.
class ThreadTicks {
 public:
  explicit ThreadTicks(EffectRun& run) : m_run(run) {}

  // Any thread.
  void add(std::int64_t positions) { m_done.fetch_add(positions, std::memory_order_relaxed); }
  // The calling thread: the ticks of the positions reported since the last.
  void show() {
    const std::int64_t now = m_done.load(std::memory_order_relaxed);
    m_run.tickMany(now - m_shown);
    m_shown = now;
  }
  std::int64_t shown() const { return m_shown; }

 private:
  EffectRun& m_run;
  std::atomic<std::int64_t> m_done = 0;
  std::int64_t m_shown = 0;
};

// 32-bit arithmetic with wrap-around, where a coordinate plus a draw may
// leave the int range on purpose.
constexpr std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrappingSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
