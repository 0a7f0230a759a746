// The open dialog's preview of one clicked file: the preview as the dialog
// makes it, against loading the whole picture and scaling it down, as the
// dialog did before it kept to a budget. The files are written here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_application.h"
#include "picture/picture_file.h"
#include "tests/support/bmp_builder.h"
#include "ui/picture_preview.h"
#include "ui/picture_renderer.h"

namespace {

const QSize kBound(156, 156);

// A file in the system's temporary folder, removed at the end of the run.
class BenchFile {
 public:
  BenchFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
      : m_path((std::filesystem::temp_directory_path() / name).string()) {
    std::ofstream(m_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  ~BenchFile() { std::filesystem::remove(m_path); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// 1,080 bytes claiming 20000 x 15000 pixels: an 8-bit run-length file whose
// data ends at once, so every pixel shows colour 0.
std::vector<std::uint8_t> hugeRunLengthFile() {
  BmpBuilder file;
  file.width = 20000;
  file.height = 15000;
  file.bitsPerPixel = 8;
  file.compression = 1;
  file.colorTable.assign(256, clWhite);
  file.pixels = {0, 1};  // end of bitmap
  return file.bytes();
}

// An uncompressed 24-bit photograph-sized picture.
std::vector<std::uint8_t> plainFile(int width, int height) {
  BmpBuilder file;
  file.width = width;
  file.height = height;
  file.pixels.assign(static_cast<std::size_t>((width * 3 + 3) / 4 * 4) * height, 0x5A);
  return file.bytes();
}

void wholeLoad(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  benchApplication();
  const BenchFile file("dapplix-preview-bench.bmp", bytes);
  for (auto _ : state) {
    const TPicture picture = loadPictureFile(file.path());
    benchmark::DoNotOptimize(renderThumbnail(picture, kBound, Qt::white).constBits());
  }
}

void preview(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  benchApplication();
  const BenchFile file("dapplix-preview-bench.bmp", bytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(previewPicture(file.path(), kBound, Qt::white, loadPictureFile));
  }
}

void BM_PreviewWholeLoad_HugeRunLength(benchmark::State& state) {
  wholeLoad(state, hugeRunLengthFile());
}
BENCHMARK(BM_PreviewWholeLoad_HugeRunLength)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Preview_HugeRunLength(benchmark::State& state) { preview(state, hugeRunLengthFile()); }
BENCHMARK(BM_Preview_HugeRunLength)->Unit(benchmark::kMillisecond);

// 6000 x 4000 (24 million pixels) is drawn; 8000 x 6000 shows its size.
void BM_Preview_Photograph(benchmark::State& state) {
  preview(state, plainFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_Preview_Photograph)
    ->Args({6000, 4000})
    ->Args({8000, 6000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
