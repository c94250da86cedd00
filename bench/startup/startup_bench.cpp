// Start-up to the first painted main window, and peak memory: the program
// against a bare Qt window with the same controls, run in turn (A B A B …) on
// the display in DISPLAY, each quitting after its first paint.
//
//   startup_bench PROGRAM BARE_WINDOW [RUNS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "figures.h"

namespace {

struct Run {
  double seconds = 0;
  double peak_kib = 0;
};

Run run_once(const char* path) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(path, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", path, status);
    std::exit(1);
  }
  return {took.count(), static_cast<double>(usage.ru_maxrss)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "usage: DISPLAY=… %s PROGRAM BARE_WINDOW [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 20;
  for (int i = 0; i < 2; ++i) run_once(argv[1]), run_once(argv[2]);  // warm the caches
  std::vector<double> time_a, time_b, peak_a, peak_b;
  for (int i = 0; i < runs; ++i) {
    const Run a = run_once(argv[1]);
    const Run b = run_once(argv[2]);
    time_a.push_back(a.seconds);
    time_b.push_back(b.seconds);
    peak_a.push_back(a.peak_kib);
    peak_b.push_back(b.peak_kib);
  }
  using velmora::bench::median;
  std::printf("%d runs each, in turn\n", runs);
  std::printf("  %-30s %8.1f ms  %8.0f KiB peak\n", "the program", median(time_a) * 1e3,
              median(peak_a));
  std::printf("  %-30s %8.1f ms  %8.0f KiB peak\n", "a bare window", median(time_b) * 1e3,
              median(peak_b));
  std::printf("\nFigures (median ratio; spread: lowest and highest ratio of paired runs):\n");
  velmora::bench::print_ratio("start-up to the first paint: program / bare window", time_a, time_b,
                              "<= 1.10");
  velmora::bench::print_ratio("peak memory: program / bare window", peak_a, peak_b, "<= 1.10");
  return 0;
}
