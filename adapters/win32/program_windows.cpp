/*
 * Gives the two user32 windows their behaviour on top of FixedWindow: each reads and writes its
 * controls through the frame's lookup by name and the wide-text conversions. A button click, which
 * the frame reports by control name, goes to the program's shared handlers. The main window marks
 * itself closed before its on_closed handler runs.
 */
#include "adapters/win32/program_windows.h"

#include "adapters/win32/wide_text.h"
#include "core/program/generate.h"
#include "core/program/result_window.h"

namespace velmora::win32 {

MainWindow::MainWindow(const ServiceHosts& hosts, FrontEnd& front_end)
    : FixedWindow(main_window_layout(), nullptr), hosts_(hosts), front_end_(front_end) {}

Text MainWindow::user_name() const { return window_text(control(kUserNameBox)); }
Text MainWindow::loved_name() const { return window_text(control(kLovedNameBox)); }

std::int32_t MainWindow::short_link_state() const {
  // Only a ticked box gives 1; any other state gives 0.
  return SendMessageW(control(kShortLinkBox), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void MainWindow::clicked(std::string_view name) {
  if (name == kGenerateButton) on_generate_clicked(*this, hosts_, front_end_);
}

void MainWindow::destroyed() {
  closed_ = true;
  if (on_closed_) on_closed_();
}

ResultWindow::ResultWindow(HWND owner, FrontEnd& front_end)
    : FixedWindow(result_window_layout(), owner), front_end_(front_end) {}

Text ResultWindow::link_text() const { return window_text(control(kLinkBox)); }

void ResultWindow::set_link_text(const Text& text) {
  HWND box = control(kLinkBox);
  set_window_text(box, text);
  // A long link is shown from its beginning.
  SendMessageW(box, EM_SETSEL, 0, 0);
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

void ResultWindow::clicked(std::string_view name) {
  if (name == kCopyButton) on_copy_link_clicked(*this, front_end_);
}

}  // namespace velmora::win32
