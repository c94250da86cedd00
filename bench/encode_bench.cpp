// The percent encoders with the real Qt event dispatching installed, against
// the same encoding with a pump that does nothing.
#include <QApplication>

#include <string>

#include "adapters/qt/qt_event_pump.h"
#include "core/program/generate.h"
#include "core/text/web/percent.h"
#include "figures.h"

namespace velmora {
namespace {

// Every call returns at once and it never reports ending, so the idle side times the encoder with
// no event dispatching at all.
class IdlePump final : public EventPump {
 public:
  void dispatch_pending() override {}
  void wait_for_input(Clock::time_point) override {}
  void wake() override {}
  bool ending() const override { return false; }
};

// Set by main before the benchmarks run; null until then.
QtEventPump* qt_pump = nullptr;
IdlePump idle_pump;

// Built once, on first use: the phrase is repeated past 1 MiB and then cut to exactly 1,048,576
// bytes, so the last repetition may be partial.
const Text& one_mib() {
  static const Text text = [] {
    std::string s;
    while (s.size() < 1024 * 1024) s += "\xD5\xC5\xC8\xFD love \xC0\xEE\xCB\xC4 ";
    s.resize(1024 * 1024);
    return Text(std::move(s));
  }();
  return text;
}

template <bool WithQt, bool Utf8>
void BM_Encode(benchmark::State& state) {
  // The cast gives both branches of the conditional one pointer type.
  install_event_pump(WithQt ? static_cast<EventPump*>(qt_pump) : &idle_pump);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Utf8 ? percent_encode_utf8(one_mib())
                                  : percent_encode_text(one_mib()));
  }
  // Uninstalled so that the next benchmark does not inherit this pump.
  install_event_pump(nullptr);
}
// The two sides of each figure are repeated, for the spread of their ratio.
BENCHMARK(BM_Encode<true, false>)
    ->Name("BM_PercentEncodeText/qt")
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<false, false>)
    ->Name("BM_PercentEncodeText/idle")
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<true, true>)
    ->Name("BM_PercentEncodeUtf8/qt")
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<false, true>)
    ->Name("BM_PercentEncodeUtf8/idle")
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

void BM_QtProcessEventsAlone(benchmark::State& state) {
  for (auto _ : state) QCoreApplication::processEvents();
}
BENCHMARK(BM_QtProcessEventsAlone);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  // Without a set platform, Qt runs offscreen and needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt gets only the program name, so every flag in argv is left for the benchmark library.
  int qt_argc = 1;
  char name[] = "encode_bench";
  char* qt_argv[] = {name, nullptr};
  QApplication application(qt_argc, qt_argv);
  velmora::QtEventPump pump;
  velmora::qt_pump = &pump;
  return velmora::bench::run_benchmarks(
      argc, argv,
      [](const velmora::bench::FigureReporter& r) {
        // The names must match those given with Name() at registration; a name with no samples
        // prints "not measured".
        r.ratio("percent_encode_text 1 MiB, Qt dispatching / idle pump", "BM_PercentEncodeText/qt",
                "BM_PercentEncodeText/idle", "<= 5");
        r.ratio("percent_encode_utf8 1 MiB, Qt dispatching / idle pump", "BM_PercentEncodeUtf8/qt",
                "BM_PercentEncodeUtf8/idle", "<= 5");
      },
      velmora::bench::Clock::kCpu);
}
