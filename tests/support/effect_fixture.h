/*
 * Builds a Session around a scripted random source and a recording progress sink, so a test
 * dictates the draws and reads back the gauge's values. Both public constructors delegate to the
 * private one, which does the wiring.
 */
#pragma once

#include <memory>

#include "effects/effect_run.h"
#include "picture/picture.h"
#include "session/picture_slot.h"
#include "session/session.h"
#include "tests/support/recording_progress_sink.h"
#include "tests/support/scripted_random_source.h"

// The window's session, drawing from a script, with its parts at hand.
struct EffectFixture {
  explicit EffectFixture(ScriptedRandomSource::Script script)
      : EffectFixture(std::make_unique<ScriptedRandomSource>(std::move(script))) {}
  explicit EffectFixture(std::vector<std::int32_t> draws = {})
      : EffectFixture(std::make_unique<ScriptedRandomSource>(std::move(draws))) {}

  EffectTarget target() { return session.effectTarget(); }
  const TBitmap& picture() const { return *working.Picture().bitmap(); }

  ScriptedRandomSource& random;  // the session's
  Session session;
  PictureSlot& working = session.working();
  PictureSlot& snapshot = session.snapshot();
  RecordingProgressSink progress;
  Gauge& gauge = session.gauge();

 private:
  // random must stay declared before session: it binds to the source while script still owns it,
  // before the move empties that pointer.
  explicit EffectFixture(std::unique_ptr<ScriptedRandomSource> script)
      : random(*script), session(std::move(script)) {
    gauge.setSink(&progress);
  }
};

// Runs `command` and returns the message it failed with ("" if none).
template <class Command>
std::string failureOf(Command&& command) {
  // Anything thrown that is not a std::exception passes through to the caller.
  try {
    command();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}
