/*
 * Checks that process_events and wake_window_thread reach the pump given to install_event_pump,
 * and that once nullptr is installed, process_events no longer reaches it.
 */
#include "ports/event_pump.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

class CountingPump final : public EventPump {
 public:
  void dispatch_pending() override { ++dispatched; }
  void wait_for_input(Clock::time_point) override {}
  void wake() override { ++woken; }
  bool ending() const override { return false; }
  int dispatched = 0;
  int woken = 0;
};

TEST(ProcessEvents, GoesThroughTheInstalledPump) {
  CountingPump pump;
  install_event_pump(&pump);
  process_events();
  process_events();
  wake_window_thread();
  // Uninstalling leaves no pointer to pump once it goes out of scope.
  install_event_pump(nullptr);
  process_events();
  EXPECT_EQ(pump.dispatched, 2);
  EXPECT_EQ(pump.woken, 1);
}

}  // namespace
}  // namespace velmora
