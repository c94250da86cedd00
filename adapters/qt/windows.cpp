#include "adapters/qt/windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QInputMethod>

#include <limits>
#include <map>

#include "adapters/qt/qt_front_end.h"
#include "adapters/qt/qt_text.h"
#include "core/program/generate.h"
#include "core/program/result_window.h"

namespace velmora {
namespace {

// An edit box that tells the input method where its text cursor is once a
// composition has changed its text. A line edit scrolls its text sideways only
// when it paints, so until then it reports the cursor where it was before the
// change: a composition that replaces a scrolled selection would get its
// candidate window far left of the box.
class EditBox final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void inputMethodEvent(QInputMethodEvent* event) override {
    QLineEdit::inputMethodEvent(event);
    repaint();
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
  }
};

QString utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect rect_of(const Place& p) { return QRect(p.left, p.top, p.width, p.height); }

QColor colour_of(const Colour& c) { return QColor(c.red, c.green, c.blue); }

QWidget* add_control(QWidget* parent, const ControlLayout& control) {
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::kLabel:
      return add_label(parent, control.name, utf8(control.text), rect_of(control.place),
                       colour_of(control.colour.value_or(Colour{0, 0, 0})));
    case ControlKind::kEditBox: {
      auto* box = new EditBox(parent);
      box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      widget = box;
      break;
    }
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox(utf8(control.text), parent);
      box->setChecked(control.ticked);
      widget = box;
      break;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(utf8(control.text), parent);
      button->setAutoDefault(false);
      button->setDefault(false);
      widget = button;
      break;
    }
  }
  widget->setObjectName(utf8(control.name));
  widget->setGeometry(rect_of(control.place));
  if (control.colour && control.kind == ControlKind::kCheckBox) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour_of(*control.colour));
    widget->setPalette(palette);
  }
  return widget;
}

// Creates the window's controls in the table's order (a later one lies on top
// of an earlier one); gives them by name. Edit boxes are announced to screen
// readers with the label that names them; Tab follows the focusable controls
// from the top of the window down.
std::map<std::string_view, QWidget*> add_controls(QWidget* window, const WindowLayout& layout) {
  std::map<std::string_view, QWidget*> made;
  for (const auto& control : layout.controls) made[control.name] = add_control(window, control);
  for (const auto& control : layout.controls) {
    if (!control.caption_of.empty()) {
      made.at(control.caption_of)->setAccessibleName(utf8(control.text));
    }
  }
  return made;
}

QSize outer_of(const WindowLayout& layout) {
  return QSize(layout.outer_width, layout.outer_height);
}
QSize extent_of(const WindowLayout& layout) {
  return QSize(layout.extent_width(), layout.extent_height());
}

}  // namespace

MainWindow::MainWindow(ServiceHosts hosts, FrontEnd& front_end)
    : FixedWindow(utf8(main_window_layout().title), outer_of(main_window_layout()),
                  extent_of(main_window_layout())),
      hosts_(std::move(hosts)),
      front_end_(front_end) {
  const auto controls = add_controls(this, main_window_layout());
  user_ = static_cast<QLineEdit*>(controls.at(kUserNameBox));
  loved_ = static_cast<QLineEdit*>(controls.at(kLovedNameBox));
  short_link_ = static_cast<QCheckBox*>(controls.at(kShortLinkBox));
  auto* generate = static_cast<QPushButton*>(controls.at(kGenerateButton));
  connect(generate, &QPushButton::clicked, this,
          [this] { on_generate_clicked(*this, hosts_, front_end_); });
  setTabOrder(user_, loved_);
  setTabOrder(loved_, short_link_);
  setTabOrder(short_link_, generate);
}

Text MainWindow::user_name() const { return from_qstring(user_->text()); }
Text MainWindow::loved_name() const { return from_qstring(loved_->text()); }
std::int32_t MainWindow::short_link_state() const { return short_link_->isChecked() ? 1 : 0; }

void MainWindow::closeEvent(QCloseEvent* event) {
  // While a modal window or a message box is open, this window cannot be closed.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != this) {
    event->ignore();
    return;
  }
  event->accept();
  if (!closed_) {
    closed_ = true;
    if (on_closed_) on_closed_();
  }
}

ResultWindow::ResultWindow(FrontEnd& front_end)
    : FixedWindow(utf8(result_window_layout().title), outer_of(result_window_layout()),
                  extent_of(result_window_layout())) {
  const auto controls = add_controls(this, result_window_layout());
  auto* copy = static_cast<QPushButton*>(controls.at(kCopyButton));
  connect(copy, &QPushButton::clicked, this,
          [this, &front_end] { on_copy_link_clicked(*this, front_end); });
  link_ = static_cast<QLineEdit*>(controls.at(kLinkBox));
  link_->setMaxLength(std::numeric_limits<int>::max());  // a link is never cut
}

Text ResultWindow::link_text() const { return from_qstring(link_->text()); }

void ResultWindow::set_link_text(const Text& text) {
  link_->setText(to_qstring(text));
  link_->setCursorPosition(0);  // a long link shows from its beginning
}

void ResultWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (on_close_) on_close_();
}

void open_result_window_modally(FrontEnd& front_end) {
  ResultWindow window(front_end);
  on_result_window_created(window);
  window.place_centred();
  // Application-modal: every other window of the program takes no input and
  // cannot be closed until this one is, and then is as it was before.
  window.setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  window.on_close_ = [&loop] { loop.quit(); };
  window.show();
  loop.exec();
  window.hide();
}

}  // namespace velmora
