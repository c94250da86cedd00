// Message boxes and the clipboard, with Qt (style flags and button numbers:
// ports/front_end.h).
#pragma once

#include <QMessageBox>

#include <cstdint>
#include <functional>

#include "core/text/text_types.h"
#include "ports/front_end.h"

namespace velmora {

// Shows an application-modal message box titled "信息：" with no owner window
// and waits until it is dismissed; gives the button pressed.
std::int32_t show_message(const Text& text, std::int32_t style);

// Called with each box once it is on the screen, with the text and style it was
// asked for; an observer may dismiss the box (tests do).
using MessageObserver = std::function<void(const Text& text, std::int32_t style, QMessageBox& box)>;
void set_message_observer(MessageObserver observer);

// Where copied text goes: the system clipboard, unless a test puts a stand-in.
class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;
  // Offers the text as the clipboard's content.
  virtual void offer(const QString& text) = 0;
  // What the clipboard holds now.
  virtual QString content() const = 0;
};
void set_clipboard_port(ClipboardPort* port);  // nullptr: the system clipboard

// Puts the text on the clipboard as Unicode; true only when the clipboard took
// it (it holds the text afterwards).
bool set_clipboard_text(const Text& text);

}  // namespace velmora
