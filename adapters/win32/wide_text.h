// Text across the user32 boundary: every call there is a wide (W) one, and the
// program's texts are converted with an explicit code page (936 for system
// text, UTF-8 for the window tables), never the process's ANSI code page, so
// the program behaves the same on a Chinese and on an English system.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/text/text_types.h"

namespace velmora::win32 {

// The UTF-16 form of a code-page-936 text.
std::wstring wide_from_text(const Text& text);

// The UTF-16 form of UTF-8 (the window tables' texts).
std::wstring wide_from_utf8(std::string_view utf8);

// The code-page-936 form of UTF-16; what 936 lacks becomes '?'.
Text text_from_wide(std::wstring_view wide);

// A fresh copy of a window's or control's text, in code page 936.
Text window_text(HWND window);

// Sets a window's or control's text from code-page-936 text.
void set_window_text(HWND window, const Text& text);

}  // namespace velmora::win32
