/*
 * Drives the Qt main and result windows from tests and checks them against the layout tables:
 * geometry, texts, colours, focus policy, window flags and centring. Other tests cover copying the
 * result link to the clipboard, the buttons each message style shows, the result window's modality
 * over the main window, and accessible names. Tests that fill the shared result_link() slot before
 * building a ResultWindow reset it at their end, and a replaced clipboard port is put back with
 * nullptr, so each test starts from the same state. UiDriver answers message boxes and closes
 * result windows, so no test blocks on a dialog.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "adapters/qt/windows.h"
#include "core/program/result_link.h"
#include "core/program/result_window.h"
#include "core/program/window_layout.h"
#include "ui_driver.h"

namespace velmora {
namespace {

using testing::front_end;
using testing::UiDriver;

// Fixed hosts given to every MainWindow these tests build; the shortener endpoint is on port 9 of
// the loopback address.
ServiceHosts test_hosts() {
  return ServiceHosts{Text("g.example"), shortener_endpoint("127.0.0.1:9")};
}

// Integer division drops the odd pixel: on a 1920x1080 screen a 265x201 window lands at
// ((1920-265)/2, (1080-201)/2) = (827, 439).
QPoint centred(QSize outer) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  return {(screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2};
}

// Each control of the table drawn as the table says: a widget of its kind,
// named, placed, with its text and colour, enabled, and focusable unless a
// label. `contents`: what an edit box holds instead of its table text (empty).
void expect_drawn_from(QWidget& window, const WindowLayout& layout,
                       const std::map<std::string_view, std::string>& contents = {}) {
  // Every control of the table is looked up by its name, so a control the table lists but the
  // window lacks fails here.
  for (const ControlLayout& c : layout.controls) {
    const std::string name(c.name);
    auto* w = window.findChild<QWidget*>(QString::fromUtf8(name));
    // A fatal assertion in a helper returns only from this helper, so the lookups below never
    // touch a null widget.
    ASSERT_NE(w, nullptr) << name;
    EXPECT_EQ(w->geometry(), QRect(c.place.left, c.place.top, c.place.width, c.place.height))
        << name;
    EXPECT_TRUE(w->isEnabled()) << name;
    QString text;
    // Each case checks the widget's class before reading its text; a widget of the wrong class
    // fails the assertion and returns before the cast result is used.
    switch (c.kind) {
      case ControlKind::kLabel:
        ASSERT_NE(qobject_cast<QLabel*>(w), nullptr) << name;
        text = qobject_cast<QLabel*>(w)->text();
        break;
      case ControlKind::kEditBox:
        ASSERT_NE(qobject_cast<QLineEdit*>(w), nullptr) << name;
        text = qobject_cast<QLineEdit*>(w)->text();
        break;
      case ControlKind::kCheckBox:
        ASSERT_NE(qobject_cast<QCheckBox*>(w), nullptr) << name;
        text = qobject_cast<QCheckBox*>(w)->text();
        EXPECT_EQ(qobject_cast<QCheckBox*>(w)->isChecked(), c.ticked) << name;
        break;
      case ControlKind::kButton:
        ASSERT_NE(qobject_cast<QPushButton*>(w), nullptr) << name;
        text = qobject_cast<QPushButton*>(w)->text();
        // No push button may be the window's default button.
        EXPECT_FALSE(qobject_cast<QPushButton*>(w)->isDefault()) << name;
        break;
    }
    // A control named in `contents` is compared with that text, e.g. the result window's link box
    // with the link; every other control with its table text.
    const auto held = contents.find(c.name);
    EXPECT_EQ(text.toStdString(), held != contents.end() ? held->second : std::string(c.text))
        << name;
    // Only controls the table gives a colour are checked, on their WindowText role.
    if (c.colour) {
      EXPECT_EQ(w->palette().color(QPalette::WindowText),
                QColor(c.colour->red, c.colour->green, c.colour->blue))
          << name;
    }
    // Labels must have exactly NoFocus, and every other kind must take focus in some way.
    EXPECT_EQ(w->focusPolicy() == Qt::NoFocus, c.kind == ControlKind::kLabel) << name;
  }
}

TEST(MainWindowLayout, AsDesigned) {
  MainWindow window(test_hosts(), front_end);
  window.place_centred();
  window.show();
  EXPECT_EQ(window.windowTitle().toStdString(), "Velmora");
  EXPECT_EQ(window.size(), QSize(265, 201));
  EXPECT_EQ(window.pos(), centred({265, 201}));
  // Equal minimum and maximum sizes keep the window from being resized.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
  // A 64x64 pixmap comes back only if the window has an icon.
  EXPECT_EQ(window.windowIcon().pixmap(64, 64).size(), QSize(64, 64));
  EXPECT_EQ(window.palette().color(QPalette::Window), window.palette().color(QPalette::Button));
  expect_drawn_from(window, main_window_layout());
  EXPECT_EQ(window.short_link_state(), 1);
}

TEST(MainWindowLayout, EscClosesWhicheverControlHasTheFocusAndF1DoesNothing) {
  // A new window per control, since the previous iteration's Esc has closed its window.
  for (const char* focus : {"编辑框1", "选择框1", "按钮1"}) {
    MainWindow window(test_hosts(), front_end);
    bool closed = false;
    window.on_closed([&] { closed = true; });
    window.show();
    // The window is made active first, so the control's setFocus gives it keyboard focus before
    // the keys arrive.
    QApplication::setActiveWindow(&window);
    QWidget* control = window.findChild<QWidget*>(QString::fromUtf8(focus));
    control->setFocus();
    // F1 comes first so that a close caused by it is caught before Esc is sent.
    QTest::keyClick(control, Qt::Key_F1);
    EXPECT_FALSE(closed) << focus;
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_TRUE(closed) << focus;
    EXPECT_TRUE(window.closed());
    EXPECT_FALSE(window.isVisible());
  }
}

TEST(MainWindowLayout, ClickingALabelDoesNothing) {
  MainWindow window(test_hosts(), front_end);
  UiDriver ui;
  window.show();
  QTest::mouseClick(window.findChild<QWidget*>("标签2"), Qt::LeftButton);
  // The wait lets a queued reaction run, and lets UiDriver's 2 ms timer find a result window,
  // before the lists are checked.
  QTest::qWait(20);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.results.empty());
}

TEST(ResultWindowLayout, AsDesignedAndFilledFromTheSlot) {
  // The window takes its link from this slot when on_result_window_created runs, not at
  // construction.
  result_link() = Text("http://g.example/x");
  ResultWindow window(front_end);
  on_result_window_created(window);
  window.place_centred();
  window.show();
  EXPECT_EQ(window.windowTitle().toStdString(), "Velmora  生成结果");
  // Without a window manager the client area holds every control as placed.
  EXPECT_EQ(window.size(), QSize(275, 175));
  EXPECT_EQ(window.pos(), centred({275, 175}));
  expect_drawn_from(window, result_window_layout(), {{kLinkBox, "http://g.example/x"}});
  // The edit box lies above 标签1 where they overlap.
  EXPECT_EQ(window.childAt(60, 30), window.link_box());
  // Emptied so that later tests, such as the empty-box copy, start with no link.
  result_link().reset();
}

TEST(Copy, TheEditBoxsCurrentTextEvenAfterEditing) {
  UiDriver ui;
  result_link() = Text("http://g.example/first");
  ResultWindow window(front_end);
  on_result_window_created(window);
  window.show();
  // The text is changed after the window was filled, so the copy must read the box, not the slot.
  window.link_box()->setText(QStringLiteral("http://edited/链接"));
  UiDriver::click(&window, "按钮1");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "http://edited/链接");
  ASSERT_EQ(ui.messages.size(), 1U);
  EXPECT_EQ(ui.messages[0].text, "复制成功");
  EXPECT_EQ(ui.messages[0].title, "信息：");
  // The style and icon the observer saw for the success message.
  EXPECT_EQ(ui.messages[0].style, 64);
  EXPECT_EQ(ui.messages[0].icon, QMessageBox::Information);
  result_link().reset();
}

TEST(Copy, AnEmptyEditBoxDoesNothing) {
  UiDriver ui;
  // A sentinel that must survive the click if nothing is copied.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  ResultWindow window(front_end);
  on_result_window_created(window);
  window.show();
  EXPECT_TRUE(window.link_box()->text().isEmpty());
  UiDriver::click(&window, "按钮1");
  QTest::qWait(20);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
  EXPECT_TRUE(ui.messages.empty());
}

TEST(Copy, ALinkOfAHundredThousandCharactersIsShownAndCopiedWhole) {
  UiDriver ui;
  // 99,984 characters of a link whose last field is the user's own name.
  std::string link = "http://g.example/qingrenjie/1314.asp?lx=";
  // The 40-character prefix plus 99,920 'a' reaches 99,960, "&cl=%D5%C5" brings it to 99,970, and
  // 30 'b' pad it to 100,000.
  link += std::string(99'960 - link.size(), 'a') + "&cl=%D5%C5";
  link += std::string(100'000 - link.size(), 'b');
  ASSERT_EQ(link.size(), 100'000U);
  result_link() = Text(link);
  ResultWindow window(front_end);
  on_result_window_created(window);
  window.show();
  // All characters are ASCII, so the QString length equals the byte count.
  EXPECT_EQ(window.link_box()->text().size(), 100'000);
  UiDriver::click(&window, "按钮1");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), link);
  EXPECT_EQ(ui.messages.size(), 1U);
  result_link().reset();
}

// A clipboard that takes nothing: another program keeps it.
class RefusingClipboard final : public ClipboardPort {
 public:
  // The offered text is kept but never taken: content always reports another program's text, so a
  // read-back never matches.
  void offer(const QString& text) override { offered = text; }
  QString content() const override { return QStringLiteral("held by another program"); }
  QString offered;
};

TEST(Copy, AClipboardThatRefusesGivesFalseAndNoMessage) {
  UiDriver ui;
  RefusingClipboard refusing;
  // From here on, copies go through the refusing fake instead of the system clipboard.
  set_clipboard_port(&refusing);
  EXPECT_FALSE(set_clipboard_text(Text("http://g.example/x")));
  EXPECT_EQ(refusing.offered.toStdString(), "http://g.example/x");
  result_link() = Text("http://g.example/x");
  ResultWindow window(front_end);
  on_result_window_created(window);
  window.show();
  UiDriver::click(&window, "按钮1");
  QTest::qWait(20);
  // A refused copy shows no success message.
  EXPECT_TRUE(ui.messages.empty());
  // nullptr restores the default port, after which the same text copies and the call returns true.
  set_clipboard_port(nullptr);
  EXPECT_TRUE(set_clipboard_text(Text("http://g.example/x")));
  result_link().reset();
}

TEST(MessageBoxes, ButtonsSpeakChinese) {
  struct Case {
    std::int32_t style;
    std::vector<std::string> buttons;
  };
  // Each message style mapped to the captions its box must carry; order is ignored because both
  // lists are sorted.
  const std::vector<Case> cases = {
      {0, {"确定"}},
      {1, {"确定", "取消"}},
      {4, {"是(Y)", "否(N)"}},
      {3, {"是(Y)", "否(N)", "取消"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> shown;
    set_message_observer([&](const Text&, std::int32_t, QMessageBox& box) {
      // '&' is removed so that mnemonic markers do not count in the comparison.
      for (QAbstractButton* b : box.buttons()) shown.push_back(b->text().remove('&').toStdString());
      // Clicking a button closes the box, so show_message returns.
      box.buttons().front()->click();
    });
    show_message(Text("x"), c.style);
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> want = c.buttons;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(shown, want) << "style " << c.style;
  }
  // Cleared so that later boxes are not handled by this lambda, whose captured `shown` is gone.
  set_message_observer(nullptr);
}

TEST(ResultWindowModal, MainTakesNoInputWhileItIsOpenAndEscClosesOnlyIt) {
  UiDriver ui;
  MainWindow window(test_hosts(), front_end);
  bool main_closed = false;
  window.on_closed([&] { main_closed = true; });
  window.show();
  int generated_again = 0;
  // Runs while the result window is open, so every input below is sent to a main window the modal
  // result window blocks.
  ui.result_action = [&](ResultWindow& result) {
    // Clicks, keys and a close request to main_window have no effect now.
    UiDriver::click(&window, "按钮1");
    UiDriver::key(&window, Qt::Key_A);
    window.close();
    // Still 1 here means the second click on 按钮1 opened no second result window.
    generated_again = static_cast<int>(ui.results.size());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.findChild<QLineEdit*>("编辑框1")->text().toStdString(), "a");
    // Esc on the link box closes the result window alone; main_closed stays false.
    QTest::keyClick(result.link_box(), Qt::Key_Escape);
  };
  UiDriver::type(&window, "编辑框1", "a");
  UiDriver::type(&window, "编辑框2", "b");
  window.findChild<QCheckBox*>("选择框1")->setChecked(false);
  window.findChild<QWidget*>("编辑框1")->setFocus();
  UiDriver::click(&window, "按钮1");
  // The result window must already have been seen and closed by the time the click returns.
  ASSERT_EQ(ui.results.size(), 1U);
  EXPECT_EQ(generated_again, 1);
  EXPECT_FALSE(main_closed);
  EXPECT_TRUE(window.isVisible());
  // Afterwards main_window takes input again.
  window.findChild<QWidget*>("编辑框1")->setFocus();
  // The key goes through the window system, so it reaches 编辑框1 only if the main window is no
  // longer blocked.
  UiDriver::key(&window, Qt::Key_B);
  EXPECT_EQ(window.findChild<QLineEdit*>("编辑框1")->text().toStdString(), "ab");
}

TEST(ResultWindowModal, EachOpensCentredWhereverThePreviousWasMoved) {
  UiDriver ui;
  MainWindow window(test_hosts(), front_end);
  window.show();
  ui.result_action = [&](ResultWindow& result) {
    // Moved away from the centre before closing; the next window must open centred regardless.
    result.move(5, 7);
    QTest::keyClick(&result, Qt::Key_Escape);
  };
  UiDriver::type(&window, "编辑框1", "a");
  UiDriver::type(&window, "编辑框2", "b");
  window.findChild<QCheckBox*>("选择框1")->setChecked(false);
  UiDriver::click(&window, "按钮1");
  UiDriver::click(&window, "按钮1");
  ASSERT_EQ(ui.results.size(), 2U);
  EXPECT_EQ(ui.results[0].position, centred({275, 175}));
  EXPECT_EQ(ui.results[1].position, centred({275, 175}));
}

TEST(Accessibility, EditBoxesAreNamedByTheirCaptionsControlsByTheirTexts) {
  MainWindow window(test_hosts(), front_end);
  window.show();
  // Empty when a control has no accessible interface, so a missing one fails on the text
  // comparison.
  const auto name = [&](const char* control) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(
        window.findChild<QWidget*>(QString::fromUtf8(control)));
    return a == nullptr ? std::string() : a->text(QAccessible::Name).toStdString();
  };
  EXPECT_EQ(name("编辑框1"), "你的名字：");
  EXPECT_EQ(name("编辑框2"), "你爱的TA：");
  EXPECT_EQ(name("选择框1"), "默认短地址");
  EXPECT_EQ(name("按钮1"), "生成网址");
  // Never shown: the link box's accessible name does not depend on the window being visible.
  ResultWindow result(front_end);
  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(result.link_box());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(QAccessible::Name).toStdString(), "网址：");
}

}  // namespace
}  // namespace velmora
