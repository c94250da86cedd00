#include <QCheckBox>

#include <gtest/gtest.h>

#include "adapters/qt/windows.h"
#include "core/program/result_link.h"
#include "support/gbk.h"
#include "ui_driver.h"

namespace velmora {
namespace {

using testing::front_end;
using testing::gbk;
using testing::UiDriver;

const std::string kBase = "http://g.example/qingrenjie/1314.asp";

class Generate : public ::testing::Test {
 protected:
  void SetUp() override {
    result_link().reset();
    window.show();
    window.findChild<QCheckBox*>("选择框1")->setChecked(false);
  }
  void TearDown() override { result_link().reset(); }

  // Types the names, presses "生成网址" and gives the links the result windows showed.
  std::vector<std::string> generate(const std::string& user, const std::string& loved) {
    UiDriver::type(&window, "编辑框1", user);
    UiDriver::type(&window, "编辑框2", loved);
    UiDriver::click(&window, "按钮1");
    std::vector<std::string> links;
    for (const auto& r : ui.results) links.push_back(r.link);
    return links;
  }

  UiDriver ui;
  MainWindow window{ServiceHosts{Text("g.example"), shortener_endpoint("127.0.0.1:9")}, front_end};
};

// What the Generate button adds to the command (tests/program/): the names as
// the edit boxes hold them, Chinese or blank, untrimmed, and its message box.
TEST_F(Generate, TheGreetingLinkFromTheEditBoxes) {
  EXPECT_EQ(generate("张三", "李四"),
            std::vector<std::string>{kBase + "?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"});
  EXPECT_EQ(result_link(), Text(kBase + "?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"));
  EXPECT_TRUE(ui.messages.empty());
  ui.results.clear();
  EXPECT_EQ(generate("  ", "\t"), std::vector<std::string>{kBase + "?lx=%09&cl=%20%20"});
}

TEST_F(Generate, AMissingNameIsAnUntitledOkBox) {
  EXPECT_TRUE(generate("", "b").empty());
  ASSERT_EQ(ui.messages.size(), 1U);
  EXPECT_EQ(ui.messages[0].text, "请输入双方名字在点击。");
  EXPECT_EQ(ui.messages[0].title, "信息：");
  EXPECT_EQ(ui.messages[0].style, 0);
  EXPECT_EQ(ui.messages[0].icon, QMessageBox::NoIcon);
  EXPECT_FALSE(result_link().has_value());
}

}  // namespace
}  // namespace velmora
