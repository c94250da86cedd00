// The program's logic without any windowing library: the Generate command and
// the result window's handlers run against a front end of the test's own, which
// records what the program asked of it, and an event pump of the test's own,
// through which the test acts while the command works (as a user's click or
// close would arrive during its event dispatching).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/program/generate.h"
#include "core/program/program_texts.h"
#include "core/program/result_link.h"
#include "core/program/result_window.h"
#include "core/program/window_layout.h"
#include "ports/event_pump.h"
#include "support/gbk.h"
#include "support/scripted_server.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::gbk;

const std::string kBase = "http://g.example/qingrenjie/1314.asp";

struct Names final : MainWindowControls {
  Text user;
  Text loved;
  std::int32_t state = 0;
  bool is_closed = false;
  mutable int reads_after_close = 0;  // of a control, once the window was closed
  Text user_name() const override { return read(user); }
  Text loved_name() const override { return read(loved); }
  std::int32_t short_link_state() const override { return read(state); }
  bool closed() const override { return is_closed; }

 private:
  template <typename T>
  T read(const T& value) const {
    if (is_closed) ++reads_after_close;
    return value;
  }
};

struct LinkBox final : ResultWindowControls {
  Text text;
  Text link_text() const override { return text; }
  void set_link_text(const Text& t) override { text = t; }
};

struct Message {
  Text text;
  std::int32_t style;
};

// Records what the program asks; each result window is "opened" by running
// its created handler on a link box and recording what that shows.
struct Recorder final : FrontEnd {
  std::vector<Message> messages;
  std::vector<Text> shown_links;
  std::vector<Text> clipboard;
  bool clipboard_takes = true;
  int busy = 0;
  int most_busy = 0;

  std::int32_t show_message(const Text& text, std::int32_t style) override {
    messages.push_back({text, style});
    return kButtonOk;
  }
  bool set_clipboard_text(const Text& text) override {
    if (!clipboard_takes) return false;
    clipboard.push_back(text);
    return true;
  }
  void open_result_window_modally() override {
    LinkBox box;
    on_result_window_created(box);
    shown_links.push_back(box.text);
  }
  void begin_busy() override { most_busy = std::max(most_busy, ++busy); }
  void end_busy() override { --busy; }
};

// Runs `action` on the n-th dispatch of pending events (counted from 1).
class ScriptedPump final : public EventPump {
 public:
  ScriptedPump() { install_event_pump(this); }
  ~ScriptedPump() override { install_event_pump(nullptr); }
  ScriptedPump(const ScriptedPump&) = delete;
  ScriptedPump& operator=(const ScriptedPump&) = delete;

  void at_dispatch(int n, std::function<void()> action) {
    when_ = n;
    action_ = std::move(action);
  }
  // Runs `action` when a wait for input first begins (a request is waited for).
  void at_first_wait(std::function<void()> action) { on_wait_ = std::move(action); }
  void dispatch_pending() override {
    if (++dispatches_ == when_ && action_) action_();
  }
  void wait_for_input(Clock::time_point deadline) override {
    if (on_wait_) std::exchange(on_wait_, nullptr)();
    dispatch_pending();
    std::this_thread::sleep_until(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
  }
  void wake() override {}
  bool ending() const override { return false; }

 private:
  int dispatches_ = 0;
  int when_ = 0;
  std::function<void()> action_;
  std::function<void()> on_wait_;
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override { result_link().reset(); }
  void TearDown() override { result_link().reset(); }

  // Port 9 on loopback: nothing listens there, so shortening fails at once.
  ServiceHosts hosts = service_hosts("g.example", "127.0.0.1:9");
  Recorder front_end;
};

TEST_F(Program, TheGreetingLinkFromBothNames) {
  const struct {
    const char* user;
    const char* loved;
    std::string query;
  } cases[] = {
      {"张三", "李四", "?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"},
      {"Tom", "\t", "?lx=%09&cl=%54%6F%6D"},
      {"  ", "a b", "?lx=%61%20%62&cl=%20%20"},
      {"中", "~_*", "?lx=%7E%5F%2A&cl=%D6%D0"},
  };
  for (const auto& c : cases) {
    Recorder seen;
    Names window;
    window.user = gbk(c.user);
    window.loved = gbk(c.loved);
    on_generate_clicked(window, hosts, seen);
    EXPECT_EQ(seen.shown_links, std::vector<Text>{Text(kBase + c.query)}) << c.user;
    EXPECT_EQ(result_link(), Text(kBase + c.query));
    EXPECT_TRUE(seen.messages.empty());
    EXPECT_EQ(seen.most_busy, 0);  // no request, no busy pointer
  }
}

TEST_F(Program, GeneratingAgainShowsAndStoresTheNewLink) {
  Names window;
  window.user = Text("a");
  window.loved = Text("b");
  on_generate_clicked(window, hosts, front_end);
  window.user = Text("c");
  window.loved = Text("d");
  on_generate_clicked(window, hosts, front_end);
  const std::vector<Text> expected{Text(kBase + "?lx=%62&cl=%61"), Text(kBase + "?lx=%64&cl=%63")};
  EXPECT_EQ(front_end.shown_links, expected);
  EXPECT_EQ(result_link(), expected.back());
}

TEST_F(Program, AMissingNameIsTheOneMessageAndChangesNothing) {
  result_link() = Text("kept");
  const std::pair<const char*, const char*> cases[] = {{"", ""}, {"a", ""}, {"", "b"}};
  for (const auto& [user, loved] : cases) {
    Recorder seen;
    Names window;
    window.user = Text(user);
    window.loved = Text(loved);
    window.state = 1;
    on_generate_clicked(window, hosts, seen);
    ASSERT_EQ(seen.messages.size(), 1U);
    EXPECT_EQ(seen.messages[0].text, Text(texts::kNamesMissing));
    EXPECT_EQ(seen.messages[0].style, kMessageOk);
    EXPECT_TRUE(seen.shown_links.empty());
    EXPECT_EQ(result_link(), Text("kept"));
  }
}

TEST_F(Program, AFailedShorteningWarnsThenShowsTheLongLink) {
  Names window;
  window.user = Text("c");
  window.loved = Text("d");
  window.state = 1;
  on_generate_clicked(window, hosts, front_end);
  ASSERT_EQ(front_end.messages.size(), 1U);
  EXPECT_EQ(front_end.messages[0].text, Text(texts::kShortLinkFailed));
  EXPECT_EQ(front_end.messages[0].style, kMessageWarning);
  EXPECT_EQ(front_end.shown_links, std::vector<Text>{Text(kBase + "?lx=%64&cl=%63")});
  EXPECT_EQ(front_end.most_busy, 1);
  EXPECT_EQ(front_end.busy, 0);
}

// The state of the box is read once, before the names are encoded: ticking it
// afterwards changes nothing for that run; a name edited while the other one
// is encoded is read as it then stands.
TEST_F(Program, EachControlIsReadAtItsOwnStep) {
  ScriptedPump pump;
  Names window;
  window.user = Text("u");
  window.loved = Text("l");
  pump.at_dispatch(1, [&] {  // after the first byte of lx
    window.state = 1;
    window.user = Text("v");
  });
  on_generate_clicked(window, hosts, front_end);
  EXPECT_EQ(front_end.shown_links, std::vector<Text>{Text(kBase + "?lx=%6C&cl=%76")});
  EXPECT_TRUE(front_end.messages.empty());
}

// A second click while the first run encodes starts a nested run, which ends
// first; the outer run stores last and wins the slot.
TEST_F(Program, ANestedRunEndsFirstAndTheLastToStoreWins) {
  ScriptedPump pump;
  Names window;
  window.user = Text("ab");
  window.loved = Text("cd");
  Names second;
  second.user = Text("x");
  second.loved = Text("y");
  pump.at_dispatch(2, [&] { on_generate_clicked(second, hosts, front_end); });
  on_generate_clicked(window, hosts, front_end);
  const std::vector<Text> expected{Text(kBase + "?lx=%79&cl=%78"),
                                   Text(kBase + "?lx=%63%64&cl=%61%62")};
  EXPECT_EQ(front_end.shown_links, expected);
  EXPECT_EQ(result_link(), expected.back());
}

// Closing the main window while a run encodes ends that run: no control is
// read again, no window opens, the slot keeps what it held.
TEST_F(Program, ARunWhoseWindowWasClosedStops) {
  for (const int at : {1, 3}) {  // during lx, during cl
    ScriptedPump pump;
    Recorder seen;
    Names window;
    window.user = Text("ab");
    window.loved = Text("cd");
    result_link() = Text("kept");
    pump.at_dispatch(at, [&] { window.is_closed = true; });
    on_generate_clicked(window, hosts, seen);
    EXPECT_TRUE(seen.shown_links.empty()) << at;
    EXPECT_EQ(result_link(), Text("kept"));
    EXPECT_EQ(window.reads_after_close, 0) << at;
  }
}

// Closed while the shortening service is waited for: no warning, no window,
// the slot as it was, the busy pointer gone.
TEST_F(Program, ARunWhoseWindowWasClosedWhileShorteningStops) {
  testing::ScriptedServer server([](std::size_t, const std::string&) {
    return testing::Reply{testing::http_response("200 OK", "", "late"), 3000ms};
  });
  const ServiceHosts slow{Text("g.example"),
                          ShortenerEndpoint{Text(server.url("/index.php/url/shorten")), 1}};
  ScriptedPump pump;
  Names window;
  window.user = Text("u");
  window.loved = Text("l");
  window.state = 1;
  result_link() = Text("kept");
  pump.at_first_wait([&] { window.is_closed = true; });
  on_generate_clicked(window, slow, front_end);
  EXPECT_EQ(server.request_count(), 1U);
  EXPECT_TRUE(front_end.messages.empty());
  EXPECT_TRUE(front_end.shown_links.empty());
  EXPECT_EQ(result_link(), Text("kept"));
  EXPECT_EQ(front_end.busy, 0);
  EXPECT_EQ(window.reads_after_close, 0);
}

TEST_F(Program, CopyPutsTheBoxTextOnTheClipboardAndSaysSo) {
  LinkBox box;
  on_copy_link_clicked(box, front_end);  // empty: nothing at all
  EXPECT_TRUE(front_end.clipboard.empty());
  EXPECT_TRUE(front_end.messages.empty());

  box.text = gbk("http://g.example/链接");  // what the user left in the box
  on_copy_link_clicked(box, front_end);
  EXPECT_EQ(front_end.clipboard, std::vector<Text>{box.text});
  ASSERT_EQ(front_end.messages.size(), 1U);
  EXPECT_EQ(front_end.messages[0].text, Text(texts::kCopied));
  EXPECT_EQ(front_end.messages[0].style, kMessageInformation);

  Recorder refusing;
  refusing.clipboard_takes = false;
  on_copy_link_clicked(box, refusing);
  EXPECT_TRUE(refusing.messages.empty());
}

TEST_F(Program, TheResultWindowShowsTheSlotOrNothing) {
  LinkBox box;
  box.text = Text("old");
  on_result_window_created(box);
  EXPECT_EQ(box.text, Text());
  result_link() = Text("http://g.example/x");
  on_result_window_created(box);
  EXPECT_EQ(box.text, Text("http://g.example/x"));
}

// The tables both front ends draw, control by control, in the order they are
// created (tests/qt and tests/windows check that each front end draws them).
TEST(WindowLayouts, EachControlAsDesigned) {
  using K = ControlKind;
  struct Row {
    std::string_view name;
    ControlKind kind;
    int left, top, width, height;
    std::string_view text;
    std::optional<Colour> colour;
  };
  const Row main[] = {
      {"标签3", K::kLabel, 16, 64, 64, 24, "你爱的TA：", Colour{255, 0, 255}},
      {"标签2", K::kLabel, 16, 16, 64, 24, "你的名字：", Colour{0, 0, 255}},
      {"选择框1", K::kCheckBox, 16, 120, 88, 24, "默认短地址", Colour{255, 128, 192}},
      {"编辑框2", K::kEditBox, 80, 64, 152, 24, "", Colour{0, 0, 0}},
      {"编辑框1", K::kEditBox, 80, 16, 152, 24, "", Colour{0, 0, 0}},
      {"按钮1", K::kButton, 120, 112, 120, 40, "生成网址", {}},
  };
  const Row result[] = {
      {"标签4", K::kLabel, 96, 80, 96, 16, "Corvane工作室", Colour{255, 0, 0}},
      {"标签3", K::kLabel, 72, 56, 176, 16, "Corvane祝大家情人节快乐！", Colour{255, 0, 0}},
      {"按钮1", K::kButton, 16, 104, 80, 32, "复制网址", {}},
      {"标签2", K::kLabel, 168, 120, 96, 24, "爱是理解的别名。", Colour{255, 168, 255}},
      {"标签1", K::kLabel, 16, 24, 48, 24, "网址：", Colour{0, 0, 0}},
      {"编辑框1", K::kEditBox, 56, 24, 184, 24, "", Colour{0, 0, 0}},
  };
  const auto expect_rows = [](const WindowLayout& layout, std::span<const Row> rows) {
    ASSERT_EQ(layout.controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ControlLayout& c = layout.controls[i];
      const Row& r = rows[i];
      EXPECT_EQ(c.name, r.name) << i;
      EXPECT_EQ(c.kind, r.kind) << r.name;
      EXPECT_EQ(std::tuple(c.place.left, c.place.top, c.place.width, c.place.height),
                std::tuple(r.left, r.top, r.width, r.height))
          << r.name;
      EXPECT_EQ(c.text, r.text) << r.name;
      EXPECT_EQ(c.colour, r.colour) << r.name;
    }
  };
  expect_rows(main_window_layout(), main);
  expect_rows(result_window_layout(), result);
}

// The tables both front ends draw: outer sizes, and controls that stay inside
// the room the frame leaves and overlap only where they are meant to.
TEST(WindowLayouts, SizesAndTheOneOverlap) {
  const WindowLayout& main = main_window_layout();
  const WindowLayout& result = result_window_layout();
  EXPECT_EQ(std::pair(main.outer_width, main.outer_height), std::pair(265, 201));
  EXPECT_EQ(std::pair(result.outer_width, result.outer_height), std::pair(275, 175));
  EXPECT_EQ(std::pair(main.extent_width(), main.extent_height()), std::pair(240, 152));
  EXPECT_EQ(std::pair(result.extent_width(), result.extent_height()), std::pair(264, 144));
  EXPECT_EQ(main.title, "Velmora");
  EXPECT_EQ(result.title, "Velmora  生成结果");

  std::vector<std::string> overlaps;
  for (const WindowLayout* layout : {&main, &result}) {
    for (std::size_t i = 0; i < layout->controls.size(); ++i) {
      for (std::size_t j = i + 1; j < layout->controls.size(); ++j) {
        const Place a = layout->controls[i].place;
        const Place b = layout->controls[j].place;
        const int width = std::min(a.right(), b.right()) - std::max(a.left, b.left);
        const int height = std::min(a.bottom(), b.bottom()) - std::max(a.top, b.top);
        if (width > 0 && height > 0) {
          overlaps.push_back(std::string(layout->controls[i].name) + "/" +
                             std::string(layout->controls[j].name) + " " + std::to_string(width) +
                             "x" + std::to_string(height));
        }
      }
    }
  }
  EXPECT_EQ(overlaps, std::vector<std::string>{"标签1/编辑框1 8x24"});
  ASSERT_NE(main.control(kShortLinkBox), nullptr);
  EXPECT_TRUE(main.control(kShortLinkBox)->ticked);
  EXPECT_EQ(main.control("按钮1")->text, "生成网址");
  EXPECT_EQ(result.control("按钮1")->text, "复制网址");
  EXPECT_EQ(main.control("标签3")->caption_of, kLovedNameBox);
}

}  // namespace
}  // namespace velmora
