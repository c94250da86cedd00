#include "adapters/qt/window_frame.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "adapters/qt/icon.h"
#include "adapters/x11/frame_extents.h"

namespace velmora {

FixedWindow::FixedWindow(const QString& title, QSize outer, QSize extent)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      outer_(outer),
      extent_(extent) {
  setWindowTitle(title);
  setWindowIcon(program_icon());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);
  setFixedSize(outer_);
  frame_watch_.setInterval(20);
  connect(&frame_watch_, &QTimer::timeout, this, [this] { check_frame(); });
}

void FixedWindow::place_centred() {
  QMargins frame;
  if (isVisible()) {
    if (windowHandle() != nullptr) frame = windowHandle()->frameMargins();
  } else if (const auto asked = ask_frame_extents(*this)) {
    frame = *asked;
  }
  fit_to_frame(frame);
}

void FixedWindow::fit_to_frame(QMargins frame) {
  frame_ = frame;
  const QSize client(std::max(outer_.width() - frame.left() - frame.right(), extent_.width()),
                     std::max(outer_.height() - frame.top() - frame.bottom(), extent_.height()));
  if (size() != client) setFixedSize(client);
  // Where the controls need more room than the outer size leaves, the window is
  // centred at the size it really has. With a known frame the place is given for
  // the client area inside it (the window system then puts the frame around).
  const QSize outer = client.grownBy(frame);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QPoint corner(screen.x() + (screen.width() - outer.width()) / 2,
                      screen.y() + (screen.height() - outer.height()) / 2);
  if (frame.isNull()) {
    move(corner);
  } else {
    setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), client));
  }
}

void FixedWindow::check_frame() {
  // A window manager that did not say its frame before the window was shown
  // reports it once it has framed the window (within some tens of ms).
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  if (!frame.isNull() && frame != frame_) fit_to_frame(frame);
  if ((!frame.isNull() && frame == frame_) || ++frame_checks_ >= 50) frame_watch_.stop();
}

void FixedWindow::keyPressEvent(QKeyEvent* event) {
  // The controls leave Esc alone, so it arrives here whichever has the focus.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FixedWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  frame_checks_ = 0;
  frame_watch_.start();
}

void FixedWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Some window managers offer Fullscreen even for a window of fixed size.
  constexpr Qt::WindowStates kLarge = Qt::WindowFullScreen | Qt::WindowMaximized;
  if (event->type() == QEvent::WindowStateChange && (windowState() & kLarge)) {
    setWindowState(windowState() & ~kLarge);
  }
}

QWidget* add_label(QWidget* parent, std::string_view name, const QString& text, QRect place,
                   QColor colour) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  label->setGeometry(place);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setWordWrap(false);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

}  // namespace velmora
