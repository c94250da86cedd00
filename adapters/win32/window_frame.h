// What both windows share: drawn from their control table (core/program/
// window_layout.h) in native controls, a fixed frame with a close box only,
// centred on the primary screen from the window's outer size, the button-face
// background, DEFAULT_GUI_FONT, the program's icon, Esc as a close request,
// Tab between the controls, and the busy pointer.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>
#include <vector>

#include "core/program/window_layout.h"

namespace velmora::win32 {

// The icon's resource id (velmora.rc).
inline constexpr int kIconResource = 1;

class FixedWindow {
 public:
  // Creates the window and its controls, hidden, centred on the primary screen.
  // `owner` may be null. Check created() afterwards.
  FixedWindow(const WindowLayout& layout, HWND owner);
  virtual ~FixedWindow();
  FixedWindow(const FixedWindow&) = delete;
  FixedWindow& operator=(const FixedWindow&) = delete;

  bool created() const { return window_ != nullptr; }
  // Null once the window has been destroyed.
  HWND handle() const { return window_; }
  // The control of that name in the table; null when there is none or the
  // window is gone.
  HWND control(std::string_view name) const;
  void show();

  // Runs when the window has been asked to close and agreed, just before it is
  // destroyed.
  void on_closing(std::function<void()> handler) { on_closing_ = std::move(handler); }

  // The program's windows that exist now, in the order they were created.
  static std::vector<HWND> program_windows();

 protected:
  // A push button or check box was clicked.
  virtual void clicked(std::string_view /*control*/) {}
  // A close request (close box, system menu, Alt+F4, Esc): false refuses it.
  virtual bool may_close() { return true; }
  // The window is being destroyed.
  virtual void destroyed() {}

 private:
  struct Control {
    const ControlLayout* layout;
    HWND handle;
  };

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle_message(UINT message, WPARAM w, LPARAM l);
  void create_controls(const WindowLayout& layout);
  const Control* find(HWND control) const;
  void move_focus(bool backwards);
  friend bool handle_window_key(const MSG& message);

  HWND window_ = nullptr;
  std::vector<Control> controls_;
  std::vector<HWND> tab_order_;
  HWND last_focus_ = nullptr;
  std::function<void()> on_closing_;
};

// Esc (a close request to the window, whatever control has the focus), Tab and
// Shift+Tab (the next and previous control), F1 (nothing) for the program's
// windows; true when the key was taken here.
bool handle_window_key(const MSG& message);

// The busy pointer over the program's windows, while begin_busy .. end_busy
// pairs nest.
void begin_busy();
void end_busy();

}  // namespace velmora::win32
