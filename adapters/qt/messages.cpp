/*
 * Message boxes and clipboard writes for the Qt front end, each with a hook for tests: an observer
 * that sees every box once shown, and a port that replaces the system clipboard.
 */
#include "adapters/qt/messages.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <utility>
#include <vector>

#include "adapters/qt/icon.h"
#include "adapters/qt/qt_text.h"
#include "core/program/program_texts.h"

namespace velmora {
namespace {

MessageObserver& observer() {
  static MessageObserver instance;
  return instance;
}

struct ButtonChoice {
  QMessageBox::StandardButton button;
  std::int32_t id;
};

// The low four bits of the style choose the buttons, each paired with the number show_message
// gives back; any other value gives a lone OK.
std::vector<ButtonChoice> buttons_for(std::int32_t style) {
  using B = QMessageBox;
  switch (style & 0xF) {
    case 1:
      return {{B::Ok, 1}, {B::Cancel, 2}};
    case 2:
      return {{B::Abort, 3}, {B::Retry, 4}, {B::Ignore, 5}};
    case 3:
      return {{B::Yes, 6}, {B::No, 7}, {B::Cancel, 2}};
    case 4:
      return {{B::Yes, 6}, {B::No, 7}};
    case 5:
      return {{B::Retry, 4}, {B::Cancel, 2}};
    default:
      return {{B::Ok, kButtonOk}};
  }
}

// Bits 4 to 7 choose the icon: style 0x31 gives Warning with OK and Cancel.
QMessageBox::Icon icon_for(std::int32_t style) {
  switch (style & 0xF0) {
    case 16:
      return QMessageBox::Critical;
    case 32:
      return QMessageBox::Question;
    case 48:
      return QMessageBox::Warning;
    case 64:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

void set_message_observer(MessageObserver o) { observer() = std::move(o); }

std::int32_t show_message(const Text& text, std::int32_t style) {
  QMessageBox box(icon_for(style), to_qstring(Text(texts::kMessageTitle)), to_qstring(text),
                  QMessageBox::NoButton, nullptr);
  box.setWindowIcon(program_icon());
  box.setTextFormat(Qt::PlainText);
  const std::vector<ButtonChoice> choices = buttons_for(style);
  for (const auto& choice : choices) box.addButton(choice.button);
  box.setWindowModality(Qt::ApplicationModal);
  if (observer()) {
    // Queued with zero delay, the call runs once exec has started the box's loop; the box as
    // context drops it if the box is gone, and the observer is checked again since it may have
    // been cleared meanwhile.
    QTimer::singleShot(0, &box, [&box, text, style] {
      if (observer()) observer()(text, style, box);
    });
  }
  const int pressed = box.exec();
  for (const auto& choice : choices) {
    if (pressed == choice.button) return choice.id;
  }
  // A result matching no added button: a single-button box still gives that button's number,
  // others give 2, the number Cancel carries.
  return choices.size() == 1 ? choices.front().id : 2;
}

namespace {

class SystemClipboard final : public ClipboardPort {
 public:
  void offer(const QString& text) override {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
      clipboard->setText(text, QClipboard::Clipboard);
    }
  }
  // While the program owns the selection this is its own copy: no round trip.
  QString content() const override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? clipboard->text(QClipboard::Clipboard) : QString();
  }
};

ClipboardPort*& clipboard_port() {
  static ClipboardPort* port = nullptr;
  return port;
}

}  // namespace

void set_clipboard_port(ClipboardPort* port) { clipboard_port() = port; }

bool set_clipboard_text(const Text& text) {
  static SystemClipboard system;
  ClipboardPort& clipboard = clipboard_port() != nullptr ? *clipboard_port() : system;
  const QString wanted = to_qstring(text);
  clipboard.offer(wanted);
  // Reading back tells whether the clipboard really took the text.
  return clipboard.content() == wanted;
}

}  // namespace velmora
