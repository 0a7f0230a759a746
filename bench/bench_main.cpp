// Runs the benchmarks, then prints each one's time against the baseline of its
// group: a benchmark named "Group/variant" is compared with "Group/baseline"
// measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %10s\n", "benchmark", "x baseline");
    for (const auto& [name, time] : m_times) {
      const auto slash = name.find('/');
      if (slash == std::string::npos) continue;
      const auto baseline = m_times.find(name.substr(0, slash) + "/baseline");
      if (baseline == m_times.end() || baseline->first == name) continue;
      std::printf("%-40s %10.2f\n", name.c_str(), time / baseline->second);
    }
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
