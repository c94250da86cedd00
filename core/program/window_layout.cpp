/*
 * Holds the main and result windows as constant tables of controls and answers queries over them.
 * Each accessor returns a reference to a namespace-scope layout whose span views a static array,
 * so the tables stay valid for the whole run. The extent methods scan every control for the
 * furthest right and bottom edges, and control() searches by name.
 */
#include "core/program/window_layout.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

constexpr Colour kBlack{0, 0, 0};

// The check box is the only control here with ticked set, so the short-link choice starts on; the
// button has no colour and uses the system's.
const std::array<ControlLayout, 6> kMainControls{{
    {"标签3", ControlKind::kLabel, {16, 64, 64, 24}, "你爱的TA：", Colour{255, 0, 255}, "编辑框2"},
    {"标签2", ControlKind::kLabel, {16, 16, 64, 24}, "你的名字：", Colour{0, 0, 255}, "编辑框1"},
    {"选择框1",
     ControlKind::kCheckBox,
     {16, 120, 88, 24},
     "默认短地址",
     Colour{255, 128, 192},
     {},
     true},
    {"编辑框2", ControlKind::kEditBox, {80, 64, 152, 24}, {}, kBlack, {}},
    {"编辑框1", ControlKind::kEditBox, {80, 16, 152, 24}, {}, kBlack, {}},
    {"按钮1", ControlKind::kButton, {120, 112, 120, 40}, "生成网址", std::nullopt, {}},
}};

// 标签1 and 编辑框1 share 8 pixels; the edit box, created after the label, lies
// on top there.
const std::array<ControlLayout, 6> kResultControls{{
    {"标签4", ControlKind::kLabel, {96, 80, 96, 16}, "Corvane工作室", Colour{255, 0, 0}, {}},
    {"标签3",
     ControlKind::kLabel,
     {72, 56, 176, 16},
     "Corvane祝大家情人节快乐！",
     Colour{255, 0, 0},
     {}},
    {"按钮1", ControlKind::kButton, {16, 104, 80, 32}, "复制网址", std::nullopt, {}},
    {"标签2",
     ControlKind::kLabel,
     {168, 120, 96, 24},
     "爱是理解的别名。",
     Colour{255, 168, 255},
     {}},
    {"标签1", ControlKind::kLabel, {16, 24, 48, 24}, "网址：", kBlack, "编辑框1"},
    {"编辑框1", ControlKind::kEditBox, {56, 24, 184, 24}, {}, kBlack, {}},
}};

// The controls reach right 240 (the button, 120 + 120) and bottom 152 (112 + 40), inside the 265
// by 201 outer size; the result window's reach 264 by 144 inside 275 by 175.
const WindowLayout kMainWindow{"Velmora", 265, 201, kMainControls};
const WindowLayout kResultWindow{"Velmora  生成结果", 275, 175, kResultControls};

}  // namespace

// Starts from 0, so a window without controls has extent 0.
int WindowLayout::extent_width() const {
  int width = 0;
  for (const auto& c : controls) width = std::max(width, c.place.right());
  return width;
}

int WindowLayout::extent_height() const {
  int height = 0;
  for (const auto& c : controls) height = std::max(height, c.place.bottom());
  return height;
}

// A linear search that returns the first control with the name, or null when none has it.
const ControlLayout* WindowLayout::control(std::string_view name) const {
  const auto found = std::find_if(controls.begin(), controls.end(),
                                  [name](const auto& c) { return c.name == name; });
  return found == controls.end() ? nullptr : &*found;
}

const WindowLayout& main_window_layout() { return kMainWindow; }
const WindowLayout& result_window_layout() { return kResultWindow; }

}  // namespace velmora
