#include "adapters/win32/wide_text.h"

#include "core/text/codepage.h"
#include "ports/code_pages.h"

namespace velmora::win32 {
namespace {

std::wstring to_wstring(std::u16string_view units) { return {units.begin(), units.end()}; }

}  // namespace

// Both directions go through the code-page port, which on Windows is
// MultiByteToWideChar / WideCharToMultiByte with the code page named: the same
// replacement rules as the rest of the program (and as the Linux build).
std::wstring wide_from_text(const Text& text) {
  return to_wstring(code_pages::decode(kGbkCodePage, text.view()));
}

std::wstring wide_from_utf8(std::string_view utf8) {
  return to_wstring(code_pages::decode(kUtf8CodePage, utf8));
}

Text text_from_wide(std::wstring_view wide) {
  const std::u16string units(wide.begin(), wide.end());
  return Text(code_pages::encode(kGbkCodePage, units, code_pages::Unmappable::kQuestionMark));
}

Text window_text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, wide.data(), length + 1);
  wide.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text_from_wide(wide);
}

void set_window_text(HWND window, const Text& text) {
  SetWindowTextW(window, wide_from_text(text).c_str());
}

}  // namespace velmora::win32
