// The window thread's event loop, as the program's logic needs it: one adapter
// implements it over its windowing layer and installs it at start-up (see
// core/text/event_pump.h).
#pragma once

#include <chrono>

namespace velmora {

class EventPump {
 public:
  using Clock = std::chrono::steady_clock;

  EventPump() = default;
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;
  virtual ~EventPump() = default;

  // Dispatches the window events that are waiting and returns; never waits for
  // new ones. Called very often (after every byte an encoder writes), so it must
  // be cheap when nothing is pending.
  virtual void dispatch_pending() = 0;

  // Blocks until window input arrives (and dispatches it), wake() is called, or
  // the deadline passes, whichever comes first. Called on the window thread.
  virtual void wait_for_input(Clock::time_point deadline) = 0;

  // Makes a wait_for_input in progress return. May be called from any thread.
  virtual void wake() = 0;

  // True once the program has begun to end (its last window is gone).
  virtual bool ending() const = 0;
};

}  // namespace velmora
