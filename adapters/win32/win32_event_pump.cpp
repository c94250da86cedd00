#include "adapters/win32/win32_event_pump.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "adapters/win32/window_frame.h"

namespace velmora::win32 {

void dispatch_message(const MSG& message) {
  if (handle_window_key(message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

Win32EventPump::Win32EventPump()
    : wake_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}  // auto-reset

Win32EventPump::~Win32EventPump() {
  if (wake_event_ != nullptr) CloseHandle(wake_event_);
}

void Win32EventPump::dispatch_pending() {
  // The high word: the kinds of message in the queue now, sent ones included.
  if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0) return;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // For the loop that owns it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    dispatch_message(message);
  }
}

void Win32EventPump::wait_for_input(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return;
  // INFINITE is 0xFFFFFFFF; one less is the longest finite wait.
  const auto ms = static_cast<DWORD>(
      std::min<std::chrono::milliseconds::rep>(left.count(), std::int64_t{INFINITE} - 1));
  // MWMO_INPUTAVAILABLE: messages already in the queue (seen by an earlier
  // peek but not removed) end the wait too, not only new ones.
  const DWORD count = wake_event_ != nullptr ? 1 : 0;
  MsgWaitForMultipleObjectsEx(count, &wake_event_, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  dispatch_pending();
}

void Win32EventPump::wake() {
  if (wake_event_ != nullptr) SetEvent(wake_event_);
}

}  // namespace velmora::win32
