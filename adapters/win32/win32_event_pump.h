// The event pump over the window thread's message queue, installed while the
// program runs, and the one way every message loop of the program dispatches a
// message.
#pragma once

#include <windows.h>

#include <atomic>

#include "ports/event_pump.h"

namespace velmora::win32 {

// Translates and dispatches one message, after the keys that the program's
// windows handle themselves (Esc, Tab, F1; see window_frame.h) have had their
// turn. Every loop of the program (the main one, the result window's, the
// pump's) dispatches through here.
void dispatch_message(const MSG& message);

// Runs GetMessage / dispatch_message until `done` gives true, or until the quit
// message, which is posted again for the loop further out; gives false then.
template <typename Done>
bool run_message_loop(Done done) {
  MSG message;
  while (!done()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    if (got == -1) return false;
    dispatch_message(message);
  }
  return true;
}

class Win32EventPump final : public EventPump {
 public:
  Win32EventPump();
  ~Win32EventPump() override;
  Win32EventPump(const Win32EventPump&) = delete;
  Win32EventPump& operator=(const Win32EventPump&) = delete;

  // Asks the queue first (GetQueueStatus), so that a call with nothing waiting
  // costs one look and dispatches nothing.
  void dispatch_pending() override;
  // MsgWaitForMultipleObjectsEx on the wake event and the queue, never longer
  // than what is left until the deadline; then dispatches what arrived.
  void wait_for_input(Clock::time_point deadline) override;
  void wake() override;
  bool ending() const override { return ending_.load(); }

  // The main window is gone: waits on the network give up.
  void set_ending() { ending_.store(true); }

 private:
  HANDLE wake_event_;
  std::atomic<bool> ending_{false};
};

}  // namespace velmora::win32
