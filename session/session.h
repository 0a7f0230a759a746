#pragma once

#include <functional>
#include <memory>
#include <string>

#include "effects/effect_run.h"
#include "effects/gauge.h"
#include "effects/random_source.h"
#include "picture/color.h"
#include "picture/picture.h"
#include "picture/system_colors.h"
#include "session/picture_slot.h"

// What the commands work on, held once for both faces: the three slots with
// the window's view sizes, the random source, the gauge and the colour
// list's selection. The window shows the slots and the gauge; dapplix-batch
// runs the same commands on a session of its own.
class Session {
 public:
  // The working view starts as an empty area of 25 x 24; the snapshot and
  // initial views are hidden, 6 x 6, and keep that size.
  static constexpr int kWorkingViewWidth = 25;
  static constexpr int kWorkingViewHeight = 24;
  static constexpr int kHiddenViewSide = 6;

  // Which slots a later command reads back. A slot nothing reads drops what
  // is put into it, so that an effect's first write need not copy the
  // picture to keep an unseen snapshot or initial picture intact.
  struct SlotsRead {
    bool snapshot;
    bool initial;
  };

  // Every slot kept, drawing from the clock: the window's session.
  Session();
  explicit Session(std::unique_ptr<RandomSource> random,
                   SlotsRead read = {.snapshot = true, .initial = true});
  // Views and effect targets hold on to the slots.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  PictureSlot& working() { return m_working; }
  PictureSlot& snapshot() { return m_snapshot; }
  PictureSlot& initial() { return m_initial; }
  EffectTarget effectTarget() { return {m_edited, *m_random, m_gauge, m_systemColors, m_threads}; }

  // How LOAD fills the working and initial slots (the snapshot stays). The
  // window reads the file twice, once for each slot, comparing the second
  // read with the first; dapplix-batch reads once and fills both slots from
  // that read: the same picture at half the cost. A failed read changes no
  // slot.
  enum class LoadReads { Twice, Once };
  void load(const std::string& path, LoadReads reads);
  // The window's LOAD with `readAgain` as its second read, given the first
  // read's picture: a test puts a file that changed, or a read that fails,
  // in its place. Where the second read gives the same bitmap, the initial
  // slot shares the working slot's rows.
  using ReadAgain = std::function<TPicture(const std::string& path, const TPicture& earlier)>;
  void loadTwice(const std::string& path, const ReadAgain& readAgain);
  // dapplix-batch's "-": the picture on an open stream (standard input),
  // read once to its end, its kind told by its first bytes.
  void loadStream(int descriptor);

  // How SAVE names the file the working picture is written to: the window
  // appends ".bmp", always ("photo.bmp" becomes "photo.bmp.bmp"), and
  // dapplix-batch writes the name it is given.
  enum class SaveName { AppendBmp, AsGiven };
  // False, with nothing written, when the working slot is empty.
  bool save(const std::string& name, SaveName naming);
  // dapplix-batch's "-o -": the working picture onto an open stream
  // (standard output). False, with nothing written, when the slot is empty.
  bool saveStream(int descriptor);

  // "Начальное изображение": the initial slot is copied into the working
  // slot.
  void initialImage();
  // "Шаг назад": the snapshot is copied into the working slot and stays.
  void stepBack();

  // How many threads the effects may use: the calling thread alone until a
  // face says otherwise.
  const ThreadUse& threads() const { return m_threads.use(); }
  void setThreads(const ThreadUse& threads) { m_threads.setUse(threads); }

  // Every effect draws from it, so a session never goes without one.
  void setRandomSource(std::unique_ptr<RandomSource> random);
  Gauge& gauge() { return m_gauge; }

  // What system-colour references draw as: the default table until the
  // window puts in its desktop's colours.
  const SystemColors& systemColors() const { return m_systemColors; }
  SystemColors& systemColors() { return m_systemColors; }

  // The frame colour, as the colour list starts: clBlack.
  TColor selectedColor() const { return m_selectedColor; }
  void setSelectedColor(TColor color) { m_selectedColor = color; }

 private:
  PictureSlot m_working;
  PictureSlot m_snapshot;
  PictureSlot m_initial;
  EditedSlot m_edited{m_working, m_snapshot};
  std::unique_ptr<RandomSource> m_random;
  Gauge m_gauge;
  TColor m_selectedColor = clBlack;
  SystemColors m_systemColors;
  EffectThreads m_threads;
};
