/*
 * Fills the result window's link box from the shared slot when the window is created, and copies
 * the box's text to the clipboard on request.
 */
#include "core/program/result_window.h"

#include "core/program/program_texts.h"
#include "core/program/result_link.h"

namespace velmora {

void on_result_window_created(ResultWindowControls& window) {
  window.set_link_text(result_link().value_or(Text()));
}

void on_copy_link_clicked(const ResultWindowControls& window, FrontEnd& front_end) {
  if (window.link_text().empty()) return;
  const Text link = window.link_text();
  if (front_end.set_clipboard_text(link)) {
    front_end.show_message(Text(texts::kCopied), kMessageInformation);
  }
}

}  // namespace velmora
