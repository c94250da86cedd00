#include "adapters/qt/qt_front_end.h"

#include <QApplication>

#include "adapters/qt/messages.h"
#include "adapters/qt/windows.h"

namespace velmora {
namespace {

class QtFrontEnd final : public FrontEnd {
 public:
  std::int32_t show_message(const Text& text, std::int32_t style) override {
    return velmora::show_message(text, style);
  }
  bool set_clipboard_text(const Text& text) override { return velmora::set_clipboard_text(text); }
  void open_result_window_modally() override { velmora::open_result_window_modally(); }
  // Qt keeps a stack of override cursors: nested runs stack theirs.
  void begin_busy() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
  void end_busy() override { QApplication::restoreOverrideCursor(); }
};

}  // namespace

FrontEnd& qt_front_end() {
  static QtFrontEnd front_end;
  return front_end;
}

}  // namespace velmora
