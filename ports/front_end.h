// What the program's logic asks of the windowing layer: the controls of its two
// windows, message boxes, the clipboard and the modal result window. One front
// end implements it for the build (Qt or user32); the Generate command and the
// result window's handlers see nothing else of it.
#pragma once

#include <cstdint>

#include "core/text/text_types.h"

namespace velmora {

// main_window, as the Generate command reads it.
class MainWindowControls {
 public:
  virtual ~MainWindowControls() = default;
  // Fresh copies of the controls' current contents.
  virtual Text user_name() const = 0;                 // 编辑框1
  virtual Text loved_name() const = 0;                // 编辑框2
  virtual std::int32_t short_link_state() const = 0;  // 选择框1: 1 when ticked
  // True once the window has been closed (the program is ending): its controls
  // are not read any more.
  virtual bool closed() const = 0;
};

// result_window, as its handlers use it.
class ResultWindowControls {
 public:
  virtual ~ResultWindowControls() = default;
  virtual Text link_text() const = 0;                // 编辑框1
  virtual void set_link_text(const Text& text) = 0;  // shown from its beginning
};

// Style flags of a message box: the low four bits choose the buttons (0: OK,
// 1: OK and Cancel, 2: Abort, Retry and Ignore, 3: Yes, No and Cancel, 4: Yes
// and No, 5: Retry and Cancel), the next four the icon (16: critical,
// 32: question, 48: warning, 64: information).
inline constexpr std::int32_t kMessageOk = 0;
inline constexpr std::int32_t kMessageWarning = 48;
inline constexpr std::int32_t kMessageInformation = 64;

// The button that dismissed a box: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore,
// 6 Yes, 7 No.
inline constexpr std::int32_t kButtonOk = 1;

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // An application-modal message box titled "信息：" with no owner window;
  // returns when it is dismissed, with the button pressed.
  virtual std::int32_t show_message(const Text& text, std::int32_t style) = 0;
  // Puts the text on the clipboard; true only when the clipboard took it.
  virtual bool set_clipboard_text(const Text& text) = 0;
  // Creates the result window, centred, runs on_result_window_created on it,
  // shows it and returns when the user has closed it; meanwhile the other
  // windows take no input.
  virtual void open_result_window_modally() = 0;
  // A busy mouse pointer over the program's windows from begin_busy to the
  // matching end_busy; nested pairs stack.
  virtual void begin_busy() = 0;
  virtual void end_busy() = 0;
};

}  // namespace velmora
