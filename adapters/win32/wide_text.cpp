#include "adapters/win32/wide_text.h"

#include "core/text/code_pages/codepage.h"
#include "ports/code_pages.h"

namespace velmora::win32 {
namespace {

std::wstring to_wstring(std::u16string_view units) { return {units.begin(), units.end()}; }

}  // namespace

// Both directions go through the text library's edge conversions (the
// code-page port: MultiByteToWideChar / WideCharToMultiByte with the code page
// named and the corrections of adapters/nls), as Qt's strings and WinInet do.
std::wstring wide_from_text(const Text& text) { return to_wstring(gbk_to_utf16(text.view())); }

std::wstring wide_from_utf8(std::string_view utf8) {
  return to_wstring(code_pages::decode(kUtf8CodePage, utf8));
}

Text text_from_wide(std::wstring_view wide) {
  const std::u16string units(wide.begin(), wide.end());
  return Text(utf16_to_gbk(units));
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
