// What an X11 window manager says of the frame it will draw around a window,
// asked before the window is mapped so that it can be sized and placed once.
#pragma once

#include <QMargins>
#include <QWidget>

#include <optional>

namespace velmora {

// The frame extents (left, top, right, bottom) that the running window manager
// will give `window`, asked with _NET_REQUEST_FRAME_EXTENTS and waited for at
// most a quarter of a second. Empty when the platform is not X11, no window
// manager runs, or it did not answer in time; zero margins when it draws no
// frame. Creates the window's native handle; does not show it.
std::optional<QMargins> ask_frame_extents(QWidget& window);

}  // namespace velmora
