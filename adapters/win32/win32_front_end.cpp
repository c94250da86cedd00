#include "adapters/win32/win32_front_end.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "adapters/win32/program_windows.h"
#include "adapters/win32/wide_text.h"
#include "adapters/win32/win32_event_pump.h"
#include "core/program/program_texts.h"
#include "core/program/result_window.h"

namespace velmora::win32 {
namespace {

// Counts one modal window or box of the program for as long as it lives.
class ModalScope {
 public:
  explicit ModalScope(int& depth) : depth_(depth) { ++depth_; }
  ~ModalScope() { --depth_; }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  int& depth_;
};

// Movable, zero-filled global memory holding `size` bytes from `data`; null
// when it cannot be had.
HGLOBAL global_copy(const void* data, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (memory == nullptr) return nullptr;
  void* target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, data, size);
  GlobalUnlock(memory);
  return memory;
}

// Hands the memory to the clipboard in that format; frees it when refused.
bool hand_over(UINT format, HGLOBAL memory) {
  if (memory == nullptr) return false;
  if (SetClipboardData(format, memory) != nullptr) return true;
  GlobalFree(memory);
  return false;
}

}  // namespace

std::int32_t Win32FrontEnd::show_message(const Text& text, std::int32_t style) {
  const ModalScope modal(modal_depth_);
  auto flags = static_cast<UINT>(style);
  if ((flags & MB_SYSTEMMODAL) == 0) flags |= MB_TASKMODAL;
  return MessageBoxW(nullptr, wide_from_text(text).c_str(),
                     wide_from_text(Text(texts::kMessageTitle)).c_str(), flags);
}

bool Win32FrontEnd::set_clipboard_text(const Text& text) {
  if (!OpenClipboard(nullptr)) return false;  // another program holds it
  EmptyClipboard();
  // The bytes of the text and its ending zero, as the system's multi-byte text.
  // Without them the clipboard stays empty and the copy has failed.
  if (!hand_over(CF_TEXT, global_copy(text.c_str(), text.size() + 1))) {
    CloseClipboard();
    return false;
  }
  // Beside it, for programs that read Unicode, the same text as UTF-16; and
  // CF_LOCALE says which code page CF_TEXT is in (Chinese, PRC: 936), so that a
  // reader converting it on an English system gets the same characters.
  const std::wstring wide = wide_from_text(text);
  hand_over(CF_UNICODETEXT, global_copy(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)));
  const LCID chinese = MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT);
  hand_over(CF_LOCALE, global_copy(&chinese, sizeof(chinese)));
  CloseClipboard();
  return true;
}

void Win32FrontEnd::open_result_window_modally() {
  const ModalScope modal(modal_depth_);
  ResultWindow window(owner_, *this);
  if (!window.created()) return;
  on_result_window_created(window);
  window.show();
  // Every other window of the program takes no input until this one is closed,
  // and then is as it was.
  std::vector<std::pair<HWND, bool>> others;
  for (HWND other : FixedWindow::program_windows()) {
    if (other == window.handle()) continue;
    others.emplace_back(other, IsWindowEnabled(other) != FALSE);
    EnableWindow(other, FALSE);
  }
  const auto give_back = [&others] {
    for (const auto& [other, enabled] : others) {
      if (IsWindow(other)) EnableWindow(other, enabled ? TRUE : FALSE);
    }
    others.clear();
  };
  // Given back before the window goes, so that activation returns to them.
  window.on_closing(give_back);
  run_message_loop([&window] { return window.handle() == nullptr; });
  give_back();  // the loop may also have ended on the quit message
}

void Win32FrontEnd::begin_busy() { win32::begin_busy(); }
void Win32FrontEnd::end_busy() { win32::end_busy(); }

}  // namespace velmora::win32
