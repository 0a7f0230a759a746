#pragma once

#include "effects/effect_run.h"
#include "picture/picture.h"
#include "tests/support/recording_progress_sink.h"
#include "tests/support/scripted_random_source.h"

#include <memory>

// The window's slots, gauge and random source, without the window.
struct EffectFixture {
  explicit EffectFixture(ScriptedRandomSource::Script script)
      : random(std::move(script)) {}
  explicit EffectFixture(std::vector<std::int32_t> draws = {}) : random(std::move(draws)) {}

  EffectTarget target() { return {working, snapshot, random, gauge}; }
  const TBitmap& picture() const { return *working.Picture().bitmap(); }

  PictureSlot working{25, 24, PictureSlot::Sizing::AutoSize};
  PictureSlot snapshot{6, 6, PictureSlot::Sizing::Fixed};
  ScriptedRandomSource random;
  RecordingProgressSink progress;
  Gauge gauge{&progress};
};

// Runs `command` and returns the message it failed with ("" if none).
template <class Command>
std::string failureOf(Command&& command) {
  try {
    command();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}
