// Each effect on 1, 2, 4 and all of the processors the run may use, at
// 4000 x 3000 and at 20000 x 15000 (24 bits), as the window runs it: from a
// picture shared with the slot, which the first write copies. Timed by the
// clock on the wall, as the threads' work is the caller's wait. For the
// same numbers as a whole process, and the peers beside them, see
// bench/peers.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <tuple>

#include "bench/pictures.h"
#include "effects/effect_threads.h"
#include "effects/lines.h"
#include "effects/rough_frame.h"
#include "effects/scatter_points.h"
#include "session/session.h"

namespace {

enum class Effect { Scatter, Lines, Frame };

// Made once for all thread counts: a 20000 x 15000 picture takes seconds.
const TPicture& pictureFor(Effect effect, int width, int height) {
  static std::map<std::tuple<bool, int, int>, TPicture> made;
  // Lines draw from a quarter of the pixels of the four-colour picture;
  // the others take noise.
  const bool fourColors = effect == Effect::Lines;
  auto& picture = made[{fourColors, width, height}];
  if (picture.empty()) {
    picture =
        TPicture(fourColors ? fourColorPicture(width, height) : noisePicture(width, height, 24));
  }
  return picture;
}

void onThreads(benchmark::State& state, Effect effect, int width, int height) {
  const int threads =
      state.range(0) == 0 ? availableProcessors() : static_cast<int>(state.range(0));
  const TPicture& original = pictureFor(effect, width, height);
  Session session(std::make_unique<ClockRandomSource>(1));
  session.setThreads({.threads = threads});
  for (auto _ : state) {
    session.working().assign(original);  // shared: the first write copies, as in the window
    switch (effect) {
      case Effect::Scatter:
        scatterPoints(session.effectTarget(), "3");
        break;
      case Effect::Lines:
        drawLines(session.effectTarget(), "5");
        break;
      case Effect::Frame:
        roughFrame(session.effectTarget(), clBlack, "3");
        break;
    }
  }
  state.counters["threads"] = threads;
  state.SetItemsProcessed(state.iterations() * width * height);
}

void threadCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("effect_threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0);  // 0: all
  benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_CAPTURE(onThreads, scatter_4000x3000, Effect::Scatter, 4000, 3000)
    ->Name("Threads/scatter_4000x3000")
    ->Apply(threadCounts);
BENCHMARK_CAPTURE(onThreads, lines_4000x3000, Effect::Lines, 4000, 3000)
    ->Name("Threads/lines_4000x3000")
    ->Apply(threadCounts);
BENCHMARK_CAPTURE(onThreads, frame_4000x3000, Effect::Frame, 4000, 3000)
    ->Name("Threads/frame_4000x3000")
    ->Apply(threadCounts);
BENCHMARK_CAPTURE(onThreads, scatter_20000x15000, Effect::Scatter, 20000, 15000)
    ->Name("Threads/scatter_20000x15000")
    ->Apply(threadCounts)
    ->Iterations(3);
BENCHMARK_CAPTURE(onThreads, lines_20000x15000, Effect::Lines, 20000, 15000)
    ->Name("Threads/lines_20000x15000")
    ->Apply(threadCounts)
    ->Iterations(3);
BENCHMARK_CAPTURE(onThreads, frame_20000x15000, Effect::Frame, 20000, 15000)
    ->Name("Threads/frame_20000x15000")
    ->Apply(threadCounts)
    ->Iterations(3);
