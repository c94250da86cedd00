// The user32 front end: message boxes, the clipboard, the modal result window
// and the busy pointer, as the program's logic asks for them.
#pragma once

#include <windows.h>

#include "ports/front_end.h"

namespace velmora::win32 {

class Win32FrontEnd final : public FrontEnd {
 public:
  // `owner`: the window that owns each result window (the main window), or null.
  void set_owner(HWND owner) { owner_ = owner; }
  // True while a result window or a message box of the program is open.
  bool modal_open() const { return modal_depth_ > 0; }

  // MessageBoxW, no owner, titled "信息：", task-modal unless system-modal.
  std::int32_t show_message(const Text& text, std::int32_t style) override;
  // The text as CF_TEXT (its own code-page-936 bytes), and as CF_UNICODETEXT;
  // true when the clipboard took CF_TEXT.
  bool set_clipboard_text(const Text& text) override;
  void open_result_window_modally() override;
  void begin_busy() override;
  void end_busy() override;

 private:
  HWND owner_ = nullptr;
  int modal_depth_ = 0;
};

}  // namespace velmora::win32
