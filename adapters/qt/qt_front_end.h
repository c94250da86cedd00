// The Qt front end as the program's logic sees it: message boxes, the
// clipboard, the modal result window and the busy pointer. The program makes
// one and hands it to its windows (see program.cpp).
#pragma once

#include "ports/front_end.h"

namespace velmora {

class QtFrontEnd final : public FrontEnd {
 public:
  std::int32_t show_message(const Text& text, std::int32_t style) override;
  bool set_clipboard_text(const Text& text) override;
  void open_result_window_modally() override;
  // Qt keeps a stack of override cursors: nested runs stack theirs.
  void begin_busy() override;
  void end_busy() override;
};

}  // namespace velmora
