// The ticked check box through the real widgets, against a local shortening service.
#include <QCheckBox>
#include <QTimer>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "adapters/qt/program.h"
#include "adapters/qt/qt_event_pump.h"
#include "adapters/qt/windows.h"
#include "core/program/result_link.h"
#include "support/scripted_server.h"
#include "ui_driver.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::front_end;
using testing::http_response;
using testing::Reply;
using testing::ScriptedServer;
using testing::UiDriver;

// The long link for user "a" and loved "b": lx carries the loved name and cl the user name, each
// byte percent-encoded, so b gives %62 and a gives %61.
const std::string kLong = "http://g.example/qingrenjie/1314.asp?lx=%62&cl=%61";
const std::string kFailed = "短地址生成失败，已使用原网址。";

// A 200 reply whose body holds `link` between kShortLinkLeftMarker and kShortLinkRightMarker,
// wrapped in a few lines of html, so the client has something to cut the link out of.
std::string answer_page(const std::string& link) {
  return http_response("200 OK", "",
                       std::string("<html>\r\n") + kShortLinkLeftMarker + link +
                           kShortLinkRightMarker + "\n</html>\r\n");
}

// Each test calls one of the start overloads before press, so each test builds its own main window
// against its own endpoint.
class ShortLinkUi : public ::testing::Test {
 protected:
  void start(ScriptedServer& server) {
    start(ShortenerEndpoint{Text(server.url("/index.php/url/shorten")), {}});
  }
  void start(const ShortenerEndpoint& endpoint) {
    // The slot is emptied before each window is built and again in TearDown, so a link left by an
    // earlier test cannot pass for this one's.
    result_link().reset();
    window = std::make_unique<MainWindow>(ServiceHosts{Text("g.example"), endpoint}, front_end);
    window->show();
    // These names give kLong; the check box is left as the layout sets it.
    UiDriver::type(window.get(), "编辑框1", "a");
    UiDriver::type(window.get(), "编辑框2", "b");
  }
  void press() { UiDriver::click(window.get(), "按钮1"); }
  void TearDown() override { result_link().reset(); }

  UiDriver ui;
  std::unique_ptr<MainWindow> window;
};

TEST_F(ShortLinkUi, TickedShowsTheShortLink) {
  ScriptedServer server({answer_page("http://s.example/Ab1")});
  start(server);
  press();
  ASSERT_EQ(ui.results.size(), 1U);
  EXPECT_EQ(ui.results[0].link, "http://s.example/Ab1");
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(server.request_count(), 1U);
  EXPECT_TRUE(server.requests()[0].starts_with("POST /index.php/url/shorten HTTP/1.1\r\n"));
  EXPECT_NE(server.requests()[0].find("\r\n\r\nurl=%68%74%74%70%3A%2F%2F%67"), std::string::npos);
}

TEST_F(ShortLinkUi, ClearedShowsTheLongLinkAndSendsNothing) {
  ScriptedServer server({answer_page("http://s.example/Ab1")});
  start(server);
  window->findChild<QCheckBox*>("选择框1")->setChecked(false);
  press();
  ASSERT_EQ(ui.results.size(), 1U);
  EXPECT_EQ(ui.results[0].link, kLong);
  EXPECT_EQ(server.request_count(), 0U);
}

// Why shortening fails is the short-link client's (tests/shortlink/); here,
// that the warning box comes first, as a warning, and the long link after it.
TEST_F(ShortLinkUi, AFailedShorteningWarnsThenShowsTheLongLink) {
  start(ShortenerEndpoint{Text("http://127.0.0.1:1/index.php/url/shorten"), {}});  // refused
  // If no warning box appears, 99 stays and the check fails. The handler records how many result
  // windows had opened when the box showed, proving the warning comes before the long link.
  std::size_t results_at_warning = 99;
  ui.on_message = [&] { results_at_warning = ui.results.size(); };
  press();
  ASSERT_EQ(ui.messages.size(), 1U);
  EXPECT_EQ(ui.messages[0].text, kFailed);
  EXPECT_EQ(ui.messages[0].title, "信息：");
  EXPECT_EQ(ui.messages[0].style, 48);
  EXPECT_EQ(ui.messages[0].icon, QMessageBox::Warning);
  EXPECT_EQ(results_at_warning, 0U);
  ASSERT_EQ(ui.results.size(), 1U);
  EXPECT_EQ(ui.results[0].link, kLong);
  EXPECT_EQ(result_link(), Text(kLong));
}

TEST_F(ShortLinkUi, TheCursorIsBusyWhileTheRequestRunsAndRestoredAfter) {
  ScriptedServer server([](std::size_t, const std::string&) {
    return Reply{answer_page("http://s.example/c"), 200ms};
  });
  start(server);
  // The timer fires at 100 ms, halfway through the 200 ms reply. Starting from the arrow shape
  // makes the check fail if it sees no override cursor.
  Qt::CursorShape during = Qt::ArrowCursor;
  QTimer::singleShot(100, [&] {
    if (QApplication::overrideCursor() != nullptr) during = QApplication::overrideCursor()->shape();
  });
  press();
  EXPECT_EQ(during, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ASSERT_EQ(ui.results.size(), 1U);
}

TEST_F(ShortLinkUi, ASecondClickDuringTheWaitRunsNestedAndTheLastToStoreWins) {
  // Request 0 is answered after 500 ms and later ones after 50 ms. At 150 ms the second click runs
  // nested inside the first wait, so its link /1 shows first, and the outer run stores /0 last.
  ScriptedServer server([](std::size_t n, const std::string&) {
    return Reply{answer_page("http://s.example/" + std::to_string(n)), n == 0 ? 500ms : 50ms};
  });
  start(server);
  QTimer::singleShot(150, [&] {
    UiDriver::type(window.get(), "编辑框1", "c");
    press();
  });
  press();
  ASSERT_EQ(ui.results.size(), 2U);
  EXPECT_EQ(ui.results[0].link, "http://s.example/1");  // the nested run finishes first
  EXPECT_EQ(ui.results[1].link, "http://s.example/0");
  EXPECT_EQ(result_link(), Text("http://s.example/0"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ShortLinkUi, ClosingTheMainWindowDuringTheWaitEndsCleanly) {
  ScriptedServer server([](std::size_t, const std::string&) { return Reply{"", {}, true}; });
  start(server);
  // The pump installed by the test main is taken here, so that closing this window ends the
  // program's event loop.
  auto& pump = dynamic_cast<QtEventPump&>(event_pump());
  end_program_when_closed(*window, pump);
  // The click is made from inside exec, so its wait runs under the real loop. Escape, 100 ms
  // later, closes the main window during that wait.
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(100, [&] { QTest::keyClick(window.get(), Qt::Key_Escape); });
    press();
  });
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);  // not the 60 s time-out
  EXPECT_TRUE(ui.results.empty());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The shared pump is left marked as ending by the close. Clearing the mark lets later tests in
  // this process wait again.
  pump.set_ending(false);
}

}  // namespace
}  // namespace velmora
