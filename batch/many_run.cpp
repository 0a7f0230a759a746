#include "batch/many_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "batch/batch_run.h"
#include "picture/messages.h"
#include "picture/pixel_rows.h"

namespace {

// What the workers tell the thread that writes: the pictures done, the
// reports not yet written and where each worker is. Workers only change it
// under its lock; they never write to the terminal themselves, so lines
// cannot interleave.
class Board {
 public:
  struct News {
    std::vector<std::string> reports;
    std::string line;
    bool allDone = false;
    bool anyFailed = false;
  };

  Board(const std::vector<std::string>& inputs, unsigned workers) : m_running(workers) {
    m_names.reserve(inputs.size());
    for (const std::string& input : inputs) {
      m_names.push_back(std::filesystem::path(input).filename().string());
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
  void finished(unsigned worker, const std::string& input, const PictureOutcome& outcome) {
    std::optional<std::string> report;
    if (outcome.result == PictureOutcome::Result::NothingToWrite) {
      report = input + ": " + std::string(kNothingToWriteNote);
    } else if (outcome.result == PictureOutcome::Result::Failed) {
      report = input + ": " + outcome.message;
    } else if (!outcome.note.empty()) {
      report = input + ": " + outcome.note;
    }
    update([&] {
      m_running[worker].picture.reset();
      ++m_done;
      m_anyFailed = m_anyFailed || outcome.result == PictureOutcome::Result::Failed;
      if (report) m_reports.push_back(std::move(*report));
    });
  }

  // Waits until something has changed since the last call.
  News waitForNews() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_news; });
    m_news = false;
    News news;
    news.reports.swap(m_reports);
    news.allDone = m_done == m_names.size();
    news.anyFailed = m_anyFailed;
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
  bool m_anyFailed = false;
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
    board.finished(worker, request.inputs[picture], outcome);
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

RunRequest pictureRequest(const ManyRunRequest& request, std::size_t position) {
  const std::string& input = request.inputs.at(position);
  const std::string name = std::filesystem::path(input).filename().string();
  RunRequest run;
  run.input = input;
  run.steps = request.steps;
  run.output = (std::filesystem::path(request.folder) / name).string();
  if (request.seed) run.seed = pictureSeed(*request.seed, name);
  return run;
}

unsigned workerCount(const ManyRunRequest& request) {
  // --jobs 0 is refused on the command line; a caller that passes it still
  // gets one worker, or nothing would take the pictures.
  const unsigned wanted = std::max(1u, request.jobs.value_or(std::thread::hardware_concurrency()));
  return static_cast<unsigned>(std::min<std::size_t>(wanted, request.inputs.size()));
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
  for (;;) {
    const Board::News news = board.waitForNews();
    if (!news.reports.empty()) {
      line.clear();
      for (const std::string& report : news.reports) errors << report << '\n';
      errors << std::flush;
    }
    if (news.allDone) {
      line.clear();
      return !news.anyFailed;
    }
    line.show(news.line);
  }
}
