#include "batch/many_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "batch/batch_run.h"
#include "batch/redraw_pace.h"
#include "batch/shown_text.h"
#include "effects/effect_threads.h"
#include "picture/messages.h"
#include "picture/pixel_rows.h"

namespace {

// What the workers tell the thread that writes: the pictures done, the
// reports that may be written and where each worker is. Workers only change
// it under its lock; they never write to the terminal themselves, so lines
// cannot interleave. A picture's report is let out once every picture
// before it is done, so reports come in the order of the inputs.
class Board {
 public:
  struct News {
    std::vector<std::string> reports;
    std::string line;
    bool allDone = false;
    std::size_t failed = 0;
  };

  Board(const std::vector<std::string>& inputs, unsigned workers)
      : m_running(workers), m_finished(inputs.size(), false) {
    m_names.reserve(inputs.size());
    for (const std::string& input : inputs) {
      m_names.push_back(shownName(std::filesystem::path(input).filename().string()));
    }
  }

  void started(unsigned worker, std::size_t picture) {
    update([&] { m_running[worker] = {picture, {}, 0}; });
  }
  void stepStarted(unsigned worker, std::string_view step) {
    update([&] {
      m_running[worker].step = step;
      m_running[worker].percent = 0;
    });
  }
  void progressChanged(unsigned worker, int percent) {
    update([&] { m_running[worker].percent = percent; });
  }
  void finished(unsigned worker, std::size_t picture, const std::string& input,
                const PictureOutcome& outcome) {
    std::optional<std::string> report;
    if (outcome.result == PictureOutcome::Result::NothingToWrite) {
      report = shownName(input) + ": " + std::string(kNothingToWriteNote);
    } else if (outcome.result == PictureOutcome::Result::Failed) {
      report = shownName(input) + ": " + outcome.message;
    } else if (!outcome.note.empty()) {
      report = shownName(input) + ": " + outcome.note;
    }
    update([&] {
      m_running[worker].picture.reset();
      ++m_done;
      if (outcome.result == PictureOutcome::Result::Failed) ++m_failed;
      m_finished[picture] = true;
      if (report) m_waiting.emplace(picture, std::move(*report));
      for (; m_nextReported < m_finished.size() && m_finished[m_nextReported]; ++m_nextReported) {
        const auto waiting = m_waiting.find(m_nextReported);
        if (waiting == m_waiting.end()) continue;
        m_reports.push_back(std::move(waiting->second));
        m_waiting.erase(waiting);
      }
    });
  }

  // Waits until something has changed since the last call, or until
  // `until` when given, and says how things stand.
  News waitForNews(std::optional<std::chrono::steady_clock::time_point> until) {
    std::unique_lock lock(m_mutex);
    if (until) {
      m_changed.wait_until(lock, *until, [this] { return m_news; });
    } else {
      m_changed.wait(lock, [this] { return m_news; });
    }
    m_news = false;
    News news;
    news.reports.swap(m_reports);
    news.allDone = m_done == m_names.size();
    news.failed = m_failed;
    news.line = std::to_string(m_done) + "/" + std::to_string(m_names.size()) + " pictures";
    // The running picture that came first on the command line: the line
    // stays on one picture until it is done instead of flickering between
    // workers.
    const Running* first = nullptr;
    for (const Running& running : m_running) {
      if (running.picture && (first == nullptr || *running.picture < *first->picture)) {
        first = &running;
      }
    }
    if (first != nullptr) {
      news.line += ", " + m_names[*first->picture];
      if (!first->step.empty()) {
        news.line += ": " + std::string(first->step) + " " + std::to_string(first->percent) + "%";
      }
    }
    return news;
  }

 private:
  struct Running {
    std::optional<std::size_t> picture;
    std::string_view step;
    int percent = 0;
  };

  template <class Change>
  void update(Change&& change) {
    {
      const std::lock_guard lock(m_mutex);
      change();
      m_news = true;
    }
    m_changed.notify_one();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_news = false;
  std::vector<std::string> m_names;
  std::vector<Running> m_running;
  std::size_t m_done = 0;
  std::size_t m_failed = 0;
  std::vector<bool> m_finished;
  std::size_t m_nextReported = 0;                // the first picture whose report is not out yet
  std::map<std::size_t, std::string> m_waiting;  // reports of pictures done ahead of it
  std::vector<std::string> m_reports;
};

// One worker's gauge, passed on to the board.
class WorkerProgress final : public StepProgress {
 public:
  WorkerProgress(Board& board, unsigned worker) : m_board(board), m_worker(worker) {}
  void stepStarted(std::string_view step) override { m_board.stepStarted(m_worker, step); }
  void progressChanged(int progress) override { m_board.progressChanged(m_worker, progress); }

 private:
  Board& m_board;
  unsigned m_worker;
};

// The line on the terminal, rewritten in place; only the writing thread
// has one.
class TerminalLine {
 public:
  TerminalLine(std::ostream& out, bool enabled) : m_out(out), m_enabled(enabled) {}
  void show(const std::string& text) {
    if (!m_enabled || text == m_shown) return;
    m_out << "\r\033[K" << text << std::flush;
    m_shown = text;
  }
  void clear() {
    if (m_shown.empty()) return;
    m_out << "\r\033[K" << std::flush;
    m_shown.clear();
  }

 private:
  std::ostream& m_out;
  bool m_enabled;
  std::string m_shown;
};

void work(const ManyRunRequest& request, Board& board, std::atomic<std::size_t>& next,
          unsigned worker, bool showProgress) {
  // Each picture's rows go into the memory of the picture before.
  const pixel_memory::ReuseOnThisThread reuse;
  WorkerProgress progress(board, worker);
  for (std::size_t picture; (picture = next.fetch_add(1)) < request.inputs.size();) {
    board.started(worker, picture);
    PictureOutcome outcome;
    try {
      outcome = runPicture(pictureRequest(request, picture), showProgress ? &progress : nullptr);
    } catch (const std::exception& failure) {  // the request's own copy found no memory
      outcome = {PictureOutcome::Result::Failed, errorBoxText(failureMessage(failure))};
    }
    board.finished(worker, picture, request.inputs[picture], outcome);
  }
}

}  // namespace

std::uint64_t pictureSeed(std::uint64_t seed, std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const char byte : name) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001B3ull;
  }
  std::uint64_t z = seed + hash;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string pictureOutput(const ManyRunRequest& request, std::size_t position) {
  const std::string& input = request.inputs.at(position);
  if (!request.folder) return input;
  return (std::filesystem::path(*request.folder) / std::filesystem::path(input).filename())
      .string();
}

RunRequest pictureRequest(const ManyRunRequest& request, std::size_t position) {
  const std::string& input = request.inputs.at(position);
  RunRequest run;
  run.input = input;
  run.steps = request.steps;
  run.output = pictureOutput(request, position);
  if (request.seed)
    run.seed = pictureSeed(*request.seed, std::filesystem::path(input).filename().string());
  run.threads = effectThreads(request);
  return run;
}

unsigned workerCount(const ManyRunRequest& request) {
  // --jobs 0 is refused on the command line; a caller that passes it still
  // gets one worker, or nothing would take the pictures.
  const unsigned wanted =
      std::max(1u, request.jobs.value_or(static_cast<unsigned>(availableProcessors())));
  return static_cast<unsigned>(std::min<std::size_t>(wanted, request.inputs.size()));
}

unsigned effectThreads(const ManyRunRequest& request) {
  return std::max(
      1u, static_cast<unsigned>(availableProcessors()) / std::max(1u, workerCount(request)));
}

bool runMany(const ManyRunRequest& request, std::ostream& errors, bool errorsIsTerminal) {
  if (request.inputs.empty()) return true;  // an empty --files-from list
  const unsigned workers = workerCount(request);
  Board board(request.inputs, workers);
  std::atomic<std::size_t> next = 0;
  std::vector<std::jthread> threads;
  try {
    for (unsigned worker = 0; worker < workers; ++worker) {
      threads.emplace_back(work, std::cref(request), std::ref(board), std::ref(next), worker,
                           errorsIsTerminal);
    }
  } catch (const std::system_error& failure) {
    // The workers that did start take every picture between them.
    if (threads.empty()) {
      errors << "dapplix-batch: cannot start a thread to run the pictures on: " << failure.what()
             << '\n';
      return false;
    }
  }

  TerminalLine line(errors, errorsIsTerminal);
  RedrawPace pace;
  // When the line has changed but was drawn too lately to be drawn again.
  std::optional<RedrawPace::Clock::time_point> redrawAt;
  for (;;) {
    const Board::News news = board.waitForNews(redrawAt);
    if (!news.reports.empty()) {
      line.clear();
      for (const std::string& report : news.reports) errors << report << '\n';
      errors << std::flush;
    }
    if (news.allDone) {
      line.clear();
      if (news.failed > 0) {
        errors << "dapplix-batch: " << news.failed << " of " << request.inputs.size()
               << (request.inputs.size() == 1 ? " picture" : " pictures") << " failed\n";
      }
      return news.failed == 0;
    }
    if (pace.take(RedrawPace::Clock::now())) {
      line.show(news.line);
      redrawAt.reset();
    } else {
      redrawAt = pace.next();
    }
  }
}
