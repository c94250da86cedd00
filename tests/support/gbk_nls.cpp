// The test helpers' conversions, through the Windows API directly. Only
// well-formed text goes through them: Chinese written readably in tests, and
// UTF-16 units made into UTF-8.
#include <windows.h>

#include <string>
#include <utility>

#include "support/gbk.h"

namespace velmora::testing {
namespace {

std::wstring to_wide(UINT code_page, std::string_view in) {
  if (in.empty()) return {};
  const int n =
      MultiByteToWideChar(code_page, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, in.data(), static_cast<int>(in.size()), out.data(), n);
  return out;
}

std::string from_wide(UINT code_page, std::wstring_view in) {
  if (in.empty()) return {};
  const int n = WideCharToMultiByte(code_page, 0, in.data(), static_cast<int>(in.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(code_page, 0, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace

std::string gbk_bytes(std::string_view utf8) { return from_wide(936, to_wide(CP_UTF8, utf8)); }
std::string utf8_of_gbk(std::string_view gbk) { return from_wide(CP_UTF8, to_wide(936, gbk)); }

Bytes utf8_bytes(std::u16string_view units) {
  const std::wstring wide(units.begin(), units.end());
  return Bytes(from_wide(CP_UTF8, wide));
}

}  // namespace velmora::testing
