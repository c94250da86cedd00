// The program's two windows as data: each control's name, kind, place, size,
// text and colour, in the order the controls are created (a later control lies
// on top of an earlier one where they overlap). Every front end draws its
// windows from these tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmora {

enum class ControlKind { kLabel, kEditBox, kCheckBox, kButton };

struct Colour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(Colour, Colour) = default;
};

struct Place {
  int left;
  int top;
  int width;
  int height;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
};

struct ControlLayout {
  std::string_view name;  // unique within its window
  ControlKind kind;
  Place place;                   // in the client area, in pixels
  std::string_view text;         // UTF-8, as written here; edit boxes start empty
  std::optional<Colour> colour;  // the text colour; none: the system's
  std::string_view caption_of;   // a label: the edit box it names, if any
  bool ticked = false;           // a check box: its state when the window opens
};

struct WindowLayout {
  std::string_view title;  // UTF-8
  int outer_width;         // frame and title bar included
  int outer_height;
  std::span<const ControlLayout> controls;

  // The room the controls take: the right and bottom edges furthest out.
  int extent_width() const;
  int extent_height() const;
  // The control of that name; null when there is none.
  const ControlLayout* control(std::string_view name) const;
};

const WindowLayout& main_window_layout();
const WindowLayout& result_window_layout();

// The controls whose events run the program's handlers.
inline constexpr std::string_view kGenerateButton = "按钮1";  // main window
inline constexpr std::string_view kCopyButton = "按钮1";      // result window
inline constexpr std::string_view kUserNameBox = "编辑框1";   // main window
inline constexpr std::string_view kLovedNameBox = "编辑框2";  // main window
inline constexpr std::string_view kShortLinkBox = "选择框1";  // main window
inline constexpr std::string_view kLinkBox = "编辑框1";       // result window

}  // namespace velmora
