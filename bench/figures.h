// Benchmarks report their times as usual and, at the end, the figures the
// speed goals are stated in: ratios between two measurements, each with its
// spread.
//
// A ratio is the median of one side over the median of the other; its spread
// is the range of the ratios of the two sides' samples taken pairwise (sample i
// of one over sample i of the other). Repeated benchmarks give one sample per
// repetition; measurements made outside the benchmark library (interleaved
// requests, say) hand in their samples themselves.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora::bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Prints one figure: a ratio, its spread, and the goal it is held against.
inline void print_ratio(const char* what, double ratio, double low, double high, std::size_t pairs,
                        const char* goal) {
  std::printf("  %-66s %6.2f  (spread %.2f-%.2f over %zu pairs)   goal: %s\n", what, ratio, low,
              high, pairs, goal);
}

// The ratio of two sets of samples, as described above.
inline void print_ratio(const char* what, const std::vector<double>& a,
                        const std::vector<double>& b, const char* goal) {
  const double ma = median(a);
  const double mb = median(b);
  if (ma <= 0 || mb <= 0) {
    std::printf("  %-66s   (not measured)\n", what);
    return;
  }
  std::vector<double> pairwise;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (b[i] > 0) pairwise.push_back(a[i] / b[i]);
  }
  const auto [low, high] = std::minmax_element(pairwise.begin(), pairwise.end());
  print_ratio(what, ma / mb, pairwise.empty() ? 0 : *low, pairwise.empty() ? 0 : *high,
              pairwise.size(), goal);
}

class FigureReporter : public benchmark::ConsoleReporter {
 public:
  // With `cpu_time`, figures are made of the process's CPU time (user and
  // system, page faults included) rather than of wall-clock time: for
  // single-threaded work on a shared machine, it leaves out the time other
  // processes took the core.
  explicit FigureReporter(bool cpu_time = false)
      : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_Defaults : OO_Tabular),
        cpu_time_(cpu_time) {}

  // Keeps every run's time; shows the aggregates of repeated benchmarks only.
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        const double time = cpu_time_ ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        samples_[short_name(run)].push_back(time / benchmark::GetTimeUnitMultiplier(run.time_unit));
      }
      if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // The samples of a benchmark (seconds per iteration), by its function name
  // and arguments: "BM_ToLower/16".
  const std::vector<double>& samples(const std::string& name) const {
    static const std::vector<double> none;
    const auto it = samples_.find(name);
    return it == samples_.end() ? none : it->second;
  }
  double time(const std::string& name) const { return median(samples(name)); }

  // Prints time(a) / time(b) with its spread.
  void ratio(const char* what, const std::string& a, const std::string& b, const char* goal) const {
    print_ratio(what, samples(a), samples(b), goal);
  }

 private:
  static std::string short_name(const Run& run) {
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
  }
  bool cpu_time_;
  std::map<std::string, std::vector<double>> samples_;
};

// Runs the registered benchmarks and hands the reporter to `figures`.
enum class Clock { kWall, kCpu };

template <typename Figures>
int run_benchmarks(int argc, char** argv, Figures figures, Clock clock = Clock::kWall) {
  benchmark::Initialize(&argc, argv);
  FigureReporter reporter(clock == Clock::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf(
      "\nFigures (%s time; median ratio; spread: lowest and highest ratio of paired "
      "samples):\n",
      clock == Clock::kCpu ? "CPU" : "wall-clock");
  figures(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace velmora::bench
