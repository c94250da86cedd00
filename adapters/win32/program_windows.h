// The program's two windows over user32.
#pragma once

#include <functional>

#include "adapters/win32/window_frame.h"
#include "core/program/service_hosts.h"
#include "ports/front_end.h"

namespace velmora::win32 {

// main_window: the two names, the short-link choice and the Generate button.
class MainWindow final : public FixedWindow, public MainWindowControls {
 public:
  MainWindow(const ServiceHosts& hosts, FrontEnd& front_end);

  Text user_name() const override;
  Text loved_name() const override;
  std::int32_t short_link_state() const override;
  bool closed() const override { return closed_; }

  // Asked on each close request: false keeps the window open (a modal window
  // or message box of the program is open).
  void may_close_when(std::function<bool()> test) { may_close_when_ = std::move(test); }
  // Runs once when the window is destroyed.
  void on_closed(std::function<void()> handler) { on_closed_ = std::move(handler); }

 private:
  void clicked(std::string_view control) override;
  bool may_close() override { return !may_close_when_ || may_close_when_(); }
  void destroyed() override;

  const ServiceHosts& hosts_;
  FrontEnd& front_end_;
  bool closed_ = false;
  std::function<bool()> may_close_when_;
  std::function<void()> on_closed_;
};

// result_window: the generated link, ready to copy.
class ResultWindow final : public FixedWindow, public ResultWindowControls {
 public:
  ResultWindow(HWND owner, FrontEnd& front_end);

  Text link_text() const override;
  void set_link_text(const Text& text) override;

 private:
  void clicked(std::string_view control) override;

  FrontEnd& front_end_;
};

}  // namespace velmora::win32
