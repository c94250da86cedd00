// The program's two windows, drawn with Qt widgets from the control tables.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <functional>

#include "adapters/qt/window_frame.h"
#include "core/program/service_hosts.h"
#include "core/program/window_layout.h"
#include "core/text/text_types.h"
#include "ports/front_end.h"

namespace velmora {

// main_window: the two names, the short-link choice and the Generate button.
class MainWindow final : public FixedWindow, public MainWindowControls {
 public:
  // The Generate button runs on_generate_clicked with `front_end`.
  MainWindow(ServiceHosts hosts, FrontEnd& front_end);

  Text user_name() const override;
  Text loved_name() const override;
  std::int32_t short_link_state() const override;
  bool closed() const override { return closed_; }

  const ServiceHosts& hosts() const { return hosts_; }
  // Runs when the window is closed.
  void on_closed(std::function<void()> handler) { on_closed_ = std::move(handler); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ServiceHosts hosts_;
  FrontEnd& front_end_;
  QLineEdit* user_ = nullptr;
  QLineEdit* loved_ = nullptr;
  QCheckBox* short_link_ = nullptr;
  bool closed_ = false;
  std::function<void()> on_closed_;
};

// result_window: the generated link, ready to copy.
class ResultWindow final : public FixedWindow, public ResultWindowControls {
 public:
  // The copy button runs on_copy_link_clicked with `front_end`.
  explicit ResultWindow(FrontEnd& front_end);
  QLineEdit* link_box() const { return link_; }  // 编辑框1

  Text link_text() const override;
  void set_link_text(const Text& text) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* link_ = nullptr;
  friend void open_result_window_modally(FrontEnd& front_end);
  std::function<void()> on_close_;
};

// Creates a new result window, centred, fills it, shows it and waits in a
// nested event loop until the user closes it; the other windows take no input
// meanwhile.
void open_result_window_modally(FrontEnd& front_end);

}  // namespace velmora
