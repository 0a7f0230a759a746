// Reading and writing BMP files of 4000 x 3000 pixels against a plain copy
// of the same file's bytes (read whole, written to a new file), in MB/s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>

#include "bench/pictures.h"
#include "picture/bmp_writer.h"
#include "picture/file_io.h"
#include "picture/picture_file.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

enum class Sample { Rgb24, Indexed8, Rle8 };

// The benchmark's files, in a folder of their own under the system's
// temporary folder, removed at exit.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dapplix-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    m_path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  std::string path(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

BenchFolder& folder() {
  static BenchFolder instance;
  return instance;
}

// A picture of runs of 1 to 24 pixels in random colours: what a run-length
// file of a drawing holds, compressing to about a fifth.
TBitmap runsPicture() {
  std::mt19937 generator(4711);
  std::vector<std::uint8_t> indexes(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::size_t at = 0; at < indexes.size();) {
    const std::size_t run = std::min<std::size_t>(1 + generator() % 24, indexes.size() - at);
    std::fill_n(indexes.begin() + static_cast<std::ptrdiff_t>(at), run,
                static_cast<std::uint8_t>(generator()));
    at += run;
  }
  const std::vector<std::uint8_t> encoded = encodeRle8(indexes, kWidth, kHeight);
  TBitmap palette = noisePicture(1, 1, 8);
  auto head = bmpFileContent(palette).head;
  // The noise picture's headers with the run-length fields and size put in.
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int byte = 0; byte < 4; ++byte)
      head[at + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
  };
  put32(2, static_cast<std::uint32_t>(head.size() + encoded.size()));
  put32(18, kWidth);
  put32(22, kHeight);
  put32(30, 1);  // BI_RLE8
  put32(34, static_cast<std::uint32_t>(encoded.size()));
  std::vector<std::uint8_t> file(head);
  file.insert(file.end(), encoded.begin(), encoded.end());
  const std::string path = folder().path("rle-source.bmp");
  writeFileAtomically(path, FileContent{file, {}});
  return *loadPictureFile(path).bitmap();
}

struct SampleFile {
  std::string path;
  std::uint64_t bytes = 0;
};

const SampleFile& sampleFile(Sample sample) {
  static std::map<Sample, SampleFile> files;
  auto found = files.find(sample);
  if (found != files.end()) return found->second;
  const TBitmap bitmap = sample == Sample::Rgb24      ? noisePicture(kWidth, kHeight, 24)
                         : sample == Sample::Indexed8 ? noisePicture(kWidth, kHeight, 8)
                                                      : runsPicture();
  const std::string path = folder().path(std::to_string(static_cast<int>(sample)) + ".bmp");
  savePictureFile(TPicture(bitmap), path);
  return files[sample] = SampleFile{path, std::filesystem::file_size(path)};
}

// What a plain copy program does: read and write through one buffer that
// stays (so no fresh memory is touched on the way).
void plainCopy(const std::string& from, const std::string& to) {
  static std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (ssize_t count; (count = ::read(in, buffer.data(), buffer.size())) > 0;) {
    if (::write(out, buffer.data(), static_cast<std::size_t>(count)) != count)
      throw std::runtime_error("write failed");
  }
  ::close(in);
  ::close(out);
}

// Times `run` and reports its wall-clock rate as MB/s of `bytes()` (the
// file read or written): a write waits for the disk as much as it computes.
// A file `removedFirst` is removed before each run, outside the timing.
template <class Run, class Bytes>
void timeRuns(benchmark::State& state, Run&& run, Bytes&& bytes, const std::string& removedFirst) {
  double seconds = 0;
  for (auto _ : state) {
    if (!removedFirst.empty()) {
      state.PauseTiming();
      ::unlink(removedFirst.c_str());
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    run();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["MB/s"] = static_cast<double>(bytes()) * state.iterations() / 1e6 / seconds;
}

// Writing a new file, or over an old one, which makes ext4 start putting the
// new data on disk at once: for a plain program's truncate and for our
// rename alike.
enum class Target { NewFile, ExistingFile };

void copyFile(benchmark::State& state, Sample sample, Target target) {
  const SampleFile& file = sampleFile(sample);
  const std::string out = folder().path("copy.bmp");
  timeRuns(
      state, [&] { plainCopy(file.path, out); }, [&] { return file.bytes; },
      target == Target::NewFile ? out : "");
}

void readFile(benchmark::State& state, Sample sample) {
  const SampleFile& file = sampleFile(sample);
  timeRuns(
      state,
      [&] {
        TPicture picture = loadPictureFile(file.path);
        benchmark::DoNotOptimize(picture);
      },
      [&] { return file.bytes; }, "");
}

// LOAD's two reads of the file, the second one compared with the first.
void loadFile(benchmark::State& state, Sample sample) {
  const SampleFile& file = sampleFile(sample);
  timeRuns(
      state,
      [&] {
        const TPicture first = loadPictureFile(file.path);
        TPicture again = loadPictureFileAgain(file.path, first);
        benchmark::DoNotOptimize(again);
      },
      [&] { return file.bytes; }, "");
}

void writeFile(benchmark::State& state, const TPicture& picture, Target target) {
  const std::string out = folder().path("written.bmp");
  timeRuns(
      state, [&] { savePictureFile(picture, out); },
      [&] { return std::filesystem::file_size(out); }, target == Target::NewFile ? out : "");
}

void writeFile(benchmark::State& state, Sample sample, Target target) {
  writeFile(state, loadPictureFile(sampleFile(sample).path), target);
}

// A run-length picture after an effect: written uncompressed at 32 bits.
void writeEditedRle(benchmark::State& state) {
  TPicture picture = loadPictureFile(sampleFile(Sample::Rle8).path);
  picture.bitmap()->setPixel(0, 0, clWhite);
  writeFile(state, picture, Target::NewFile);
}

// Each group's baseline is the plain copy into a new file; bench_main prints
// every other benchmark's time against it.
void registerGroup(const std::string& group, Sample sample) {
  const auto add = [&](const std::string& name, auto function) {
    benchmark::RegisterBenchmark((group + "/" + name).c_str(), function)
        ->Unit(benchmark::kMillisecond);
  };
  add("baseline", [sample](benchmark::State& state) { copyFile(state, sample, Target::NewFile); });
  add("read", [sample](benchmark::State& state) { readFile(state, sample); });
  add("load", [sample](benchmark::State& state) { loadFile(state, sample); });
  add("write", [sample](benchmark::State& state) { writeFile(state, sample, Target::NewFile); });
  add("write-over",
      [sample](benchmark::State& state) { writeFile(state, sample, Target::ExistingFile); });
  add("copy-over",
      [sample](benchmark::State& state) { copyFile(state, sample, Target::ExistingFile); });
  if (sample == Sample::Rle8) add("write-edited", writeEditedRle);
}

const bool kRegistered = [] {
  registerGroup("Bmp24", Sample::Rgb24);
  registerGroup("Bmp8", Sample::Indexed8);
  registerGroup("Rle8", Sample::Rle8);
  return true;
}();

}  // namespace
