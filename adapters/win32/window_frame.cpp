/*
 * Builds each program window from a layout table and keeps the registry that ties a window handle
 * to its FixedWindow. The constructor registers one shared window class, sizes and centres the
 * frame, then creates the controls. The window procedure stores the object pointer on WM_NCCREATE
 * and drops it on WM_NCDESTROY, posting the quit message when the registry empties. handle_message
 * turns clicks into clicked(name), colours labels and the check box, guards closing and restores
 * focus. handle_window_key, called by the message loops before translation, gives Esc, Tab and F1
 * their meaning, and a shared busy count switches the program's windows to the wait pointer.
 */
#include "adapters/win32/window_frame.h"

#include <uxtheme.h>

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "adapters/win32/wide_text.h"

namespace velmora::win32 {
namespace {

// Every FixedWindow uses this one class, registered once.
constexpr wchar_t kWindowClass[] = L"VelmoraWindow";
constexpr DWORD kFrameStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;  // no minimise, maximise
constexpr DWORD kFrameExStyle = 0;
// Child ids start here and rise by one per control in table order; controls are found by handle,
// not by id.
constexpr int kFirstControlId = 100;

// The program's windows, in the order they were created (window thread only).
std::vector<FixedWindow*>& windows() {
  // Pointers are added on WM_NCCREATE and removed on WM_NCDESTROY or in the destructor, so a
  // window is listed only while its handle lives.
  static std::vector<FixedWindow*> list;
  return list;
}

// Nesting count of begin_busy and end_busy; while it is above zero, the program's windows show the
// wait pointer.
int busy_depth = 0;

HINSTANCE instance() { return GetModuleHandleW(nullptr); }

HFONT gui_font() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

bool register_window_class(WNDPROC procedure) {
  // The static initialiser runs once: the class keeps the procedure of the first call, later calls
  // only give back that first result, and a failed registration is not tried again.
  static const bool registered = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance();
    // LR_SHARED: the system owns these icons, so they are never destroyed here.
    window_class.hIcon = static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(kIconResource),
                                                       IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                       GetSystemMetrics(SM_CYICON), LR_SHARED));
    window_class.hIconSm = static_cast<HICON>(
        LoadImageW(instance(), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The same brush that WM_CTLCOLORSTATIC returns, so transparent label text sits on a matching
    // background.
    window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  return registered;
}

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD ex_style;
};

ControlClass control_class(ControlKind kind) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  switch (kind) {
    case ControlKind::kLabel:
      // One line, left-aligned, vertically centred; clicks pass through.
      return {L"STATIC", kChild | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX, 0};
    case ControlKind::kEditBox:
      return {L"EDIT", kChild | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::kCheckBox:
      return {L"BUTTON",
              kChild | WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFT | BS_VCENTER | BS_MULTILINE, 0};
    case ControlKind::kButton:
      return {L"BUTTON",
              kChild | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE, 0};
  }
  // Reached only for a kind value outside the enumerators: a plain static child.
  return {L"STATIC", kChild, 0};
}

FixedWindow* program_window(HWND handle) {
  for (FixedWindow* window : windows()) {
    if (window->handle() == handle) return window;
  }
  return nullptr;
}

// Makes the window under the pointer, if it is one of the program's, choose its
// pointer again.
void refresh_pointer() {
  POINT point{};
  if (!GetCursorPos(&point)) return;
  HWND under = WindowFromPoint(point);
  // Only windows whose top-level ancestor is in the registry are touched.
  if (under == nullptr || program_window(GetAncestor(under, GA_ROOT)) == nullptr) return;
  // The hit-test code is asked for first, so WM_SETCURSOR gets the same code that a real mouse
  // move would give.
  const auto hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
               MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

}  // namespace

FixedWindow::FixedWindow(const WindowLayout& layout, HWND owner) {
  if (!register_window_class(&FixedWindow::procedure)) return;
  // The frame that this style leaves around the client area; the client area
  // is what the outer size leaves, but never smaller than the controls need.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, kFrameStyle, FALSE, kFrameExStyle);
  const int frame_width = frame.right - frame.left;
  const int frame_height = frame.bottom - frame.top;
  // Example: outer width 300, frame 16, controls extent 290 gives max(284, 290) + 16 = 306, so the
  // frame grows rather than clipping a control.
  const int width = std::max(layout.outer_width - frame_width, layout.extent_width()) + frame_width;
  const int height =
      std::max(layout.outer_height - frame_height, layout.extent_height()) + frame_height;
  // Centred on the primary screen; a window larger than the screen gets a negative left or top.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // `this` travels in the create parameters; window_ is set during this call by the WM_NCCREATE
  // handling, so the null test below is how a failed creation is seen.
  CreateWindowExW(kFrameExStyle, kWindowClass, wide_from_utf8(layout.title).c_str(), kFrameStyle,
                  left, top, width, height, owner, nullptr, instance(), this);
  if (window_ != nullptr) create_controls(layout);
}

FixedWindow::~FixedWindow() {
  if (window_ == nullptr) return;
  // Not through the window procedure: this object is half gone.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  // Removed before DestroyWindow, so WM_NCDESTROY finds no object pointer and neither touches this
  // object nor posts the quit message for it.
  std::erase(windows(), this);
  HWND window = window_;
  // Cleared first so that handle() is null while DestroyWindow runs.
  window_ = nullptr;
  DestroyWindow(window);
}

void FixedWindow::create_controls(const WindowLayout& layout) {
  int id = kFirstControlId;
  for (const ControlLayout& control : layout.controls) {
    const ControlClass kind = control_class(control.kind);
    HWND handle = CreateWindowExW(
        kind.ex_style, kind.name, wide_from_utf8(control.text).c_str(), kind.style,
        control.place.left, control.place.top, control.place.width, control.place.height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance(), nullptr);
    // A control that cannot be created is skipped: control() then gives null for its name, and it
    // is no tab stop.
    if (handle == nullptr) continue;
    SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(gui_font()), FALSE);
    // A later control lies on top of an earlier one where they overlap.
    SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (control.kind == ControlKind::kCheckBox) {
      SendMessageW(handle, BM_SETCHECK, control.ticked ? BST_CHECKED : BST_UNCHECKED, 0);
      // A themed check box draws its text in the theme's colour, whatever
      // WM_CTLCOLORSTATIC says; unthemed, it takes the table's colour.
      if (control.colour) SetWindowTheme(handle, L"", L"");
    }
    // Keeps a pointer into the layout's control list, so the layout must outlive the window.
    controls_.push_back({&control, handle});
  }
  // Tab goes through the controls in reading order: by the middle of their
  // height, then from left to right.
  std::vector<Control> stops;
  std::copy_if(controls_.begin(), controls_.end(), std::back_inserter(stops),
               [](const Control& c) { return c.layout->kind != ControlKind::kLabel; });
  // stable_sort keeps table order among controls with equal middle and equal left edge.
  std::stable_sort(stops.begin(), stops.end(), [](const Control& a, const Control& b) {
    // Twice the middle, to stay in integers: top 10 height 21 and top 12 height 17 both give 41,
    // so they form one row and go by left edge.
    const int a_middle = 2 * a.layout->place.top + a.layout->place.height;
    const int b_middle = 2 * b.layout->place.top + b.layout->place.height;
    return a_middle != b_middle ? a_middle < b_middle : a.layout->place.left < b.layout->place.left;
  });
  for (const Control& stop : stops) tab_order_.push_back(stop.handle);
}

HWND FixedWindow::control(std::string_view name) const {
  // After destruction no control handle is given out, though controls_ still holds them.
  if (window_ == nullptr) return nullptr;
  for (const Control& c : controls_) {
    if (c.layout->name == name) return c.handle;
  }
  return nullptr;
}

const FixedWindow::Control* FixedWindow::find(HWND control) const {
  for (const Control& c : controls_) {
    if (c.handle == control) return &c;
  }
  return nullptr;
}

void FixedWindow::show() {
  if (window_ == nullptr) return;
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
}

std::vector<HWND> FixedWindow::program_windows() {
  std::vector<HWND> handles;
  for (const FixedWindow* window : windows()) handles.push_back(window->handle());
  return handles;
}

void FixedWindow::move_focus(bool backwards) {
  if (tab_order_.empty()) return;
  // When the focus is on none of the stops (the window itself, or another window), Tab starts at
  // the first stop and Shift+Tab at the last.
  const auto at = std::find(tab_order_.begin(), tab_order_.end(), GetFocus());
  const auto count = static_cast<std::ptrdiff_t>(tab_order_.size());
  std::ptrdiff_t next = 0;
  if (at != tab_order_.end()) {
    // Example with 3 stops and focus on index 0: forward gives 1, backwards gives (0 + 2) % 3 = 2,
    // wrapping to the last.
    next = (at - tab_order_.begin() + (backwards ? count - 1 : 1)) % count;
  } else if (backwards) {
    next = count - 1;
  }
  HWND target = tab_order_[static_cast<std::size_t>(next)];
  SetFocus(target);
  // As in a dialog: an edit box reached by Tab has its text selected.
  if ((SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
    SendMessageW(target, EM_SETSEL, 0, -1);
  }
}

LRESULT CALLBACK FixedWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  FixedWindow* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<FixedWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Set before CreateWindowExW returns; messages that come before WM_NCCREATE find no pointer
    // and go to DefWindowProcW.
    self->window_ = window;
    windows().push_back(self);
  } else {
    // Zero once the window is unhooked, and then the default procedure handles the message.
    self = reinterpret_cast<FixedWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    std::erase(windows(), self);
    // The last of the program's windows is gone: the program ends.
    if (windows().empty()) PostQuitMessage(0);
    return DefWindowProcW(window, message, w, l);
  }
  return self->handle_message(message, w, l);
}

LRESULT FixedWindow::handle_message(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      // Any BN_CLICKED from a child is consumed; only a control found in the table is passed on by
      // name.
      if (l != 0 && HIWORD(w) == BN_CLICKED) {
        if (const Control* c = find(reinterpret_cast<HWND>(l))) clicked(c->layout->name);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC: {
      // Labels and the check box: their text colour on the window's background.
      const Control* c = find(reinterpret_cast<HWND>(l));
      // Edit boxes, and labels or check boxes without a colour, keep the default colours.
      if (c == nullptr || !c->layout->colour ||
          (c->layout->kind != ControlKind::kLabel && c->layout->kind != ControlKind::kCheckBox)) {
        break;
      }
      auto* dc = reinterpret_cast<HDC>(w);
      const Colour colour = *c->layout->colour;
      SetTextColor(dc, RGB(colour.red, colour.green, colour.blue));
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CLOSE:
      // On refusal the window stays and the message is consumed. on_closing runs while the window
      // still exists, so whatever it re-enables can take the activation back.
      if (may_close()) {
        if (on_closing_) on_closing_();
        DestroyWindow(window_);
      }
      return 0;
    // WM_DESTROY comes before WM_NCDESTROY removes the window from the registry.
    case WM_DESTROY:
      destroyed();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Remembers the focused control so that WM_SETFOCUS can give it back when the window is
        // active again.
        if (focus != nullptr && IsChild(window_, focus)) last_focus_ = focus;
      }
      break;
    case WM_SETFOCUS: {
      // The window itself takes no keys: its last focused control does.
      HWND target = last_focus_ != nullptr && IsChild(window_, last_focus_) ? last_focus_
                    : tab_order_.empty()                                    ? nullptr
                                                                            : tab_order_.front();
      // The remembered control is checked again since it may be gone; failing that, the first tab
      // stop, and with no stops the focus stays on the window.
      if (target != nullptr) SetFocus(target);
      return 0;
    }
    case WM_SETCURSOR:
      // Returning TRUE stops the default processing from setting the class's arrow pointer.
      if (busy_depth > 0) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_HELP:
      // Returning TRUE keeps DefWindowProcW from passing WM_HELP on to the owner.
      return TRUE;  // F1 does nothing
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

bool handle_window_key(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.hwnd == nullptr) return false;
  FixedWindow* window = program_window(GetAncestor(message.hwnd, GA_ROOT));
  if (window == nullptr) return false;
  // A negative GetKeyState means the key is down as of the message being handled.
  const bool control_or_alt = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
  switch (message.wParam) {
    case VK_ESCAPE:
      // As if the close box had been pressed; a key held down closes one
      // window, not the one behind it as well (bit 30: already down).
      if ((message.lParam & (LPARAM{1} << 30)) == 0) {
        SendMessageW(window->handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return true;
    case VK_TAB:
      // Ctrl+Tab and Alt+Tab go on to normal translation and dispatch.
      if (control_or_alt) return false;
      window->move_focus(GetKeyState(VK_SHIFT) < 0);
      return true;
    case VK_F1:
      // F1 is consumed before TranslateMessage and never reaches the window.
      return true;
    default:
      return false;
  }
}

void begin_busy() {
  // Only the first begin changes the pointer, and at once, without waiting for the mouse to move;
  // nested calls only count.
  if (++busy_depth == 1) refresh_pointer();
}

void end_busy() {
  // An unmatched end_busy leaves the count at zero; the normal pointer comes back on the last
  // matching end.
  if (busy_depth > 0 && --busy_depth == 0) refresh_pointer();
}

}  // namespace velmora::win32
