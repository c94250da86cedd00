/*
 * Forwards each FrontEnd call to the Qt message, clipboard and window functions; begin_busy and
 * end_busy must be paired, as each end pops one cursor pushed by a begin.
 */
#include "adapters/qt/qt_front_end.h"

#include <QApplication>

#include "adapters/qt/messages.h"
#include "adapters/qt/windows.h"

namespace velmora {

std::int32_t QtFrontEnd::show_message(const Text& text, std::int32_t style) {
  return velmora::show_message(text, style);
}

bool QtFrontEnd::set_clipboard_text(const Text& text) { return velmora::set_clipboard_text(text); }

void QtFrontEnd::open_result_window_modally() { velmora::open_result_window_modally(*this); }

void QtFrontEnd::begin_busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void QtFrontEnd::end_busy() { QApplication::restoreOverrideCursor(); }

}  // namespace velmora
