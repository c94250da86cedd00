// What both windows share: a fixed frame with a close box only, the button-face
// background, the program's icon, Esc as a close request, and a place centred
// on the primary screen from the window's outer size.
#pragma once

#include <QMargins>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <string_view>

namespace velmora {

class FixedWindow : public QWidget {
 public:
  // `outer` is the framed size; `extent` the room the controls take.
  FixedWindow(const QString& title, QSize outer, QSize extent);

  QSize outer_size() const { return outer_; }
  // Sizes the client area from the outer size (less the frame, where a window
  // manager draws one, but never smaller than the controls need) and puts the
  // frame's top left at ((screen - outer) / 2), remainders dropped. Before the
  // window is shown the window manager is asked for the frame it will draw, so
  // that the window appears at its size and place at once.
  void place_centred();

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Esc: a close request
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;  // never maximised or full-screen

 private:
  void fit_to_frame(QMargins frame);
  void check_frame();

  QSize outer_;
  QSize extent_;
  QMargins frame_;      // the frame the size and place were computed for
  QTimer frame_watch_;  // after showing: the frame once the window manager has drawn it
  int frame_checks_ = 0;
};

// A label: one line of text in `colour`, left-aligned and vertically centred on
// the window's background; clicks do nothing.
QWidget* add_label(QWidget* parent, std::string_view name, const QString& text, QRect place,
                   QColor colour);

}  // namespace velmora
