// ASCII rules for protocol text (schemes, host names, header names, escapes):
// only 'A' to 'Z' fold, and no byte is read as part of a double-byte
// character. Header-only and free of the rest of the library, so that the
// adapters (the HTTP module, the code-page converters) and the service use
// the same rules without linking the text library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::ascii {

// Upper-case and lower-case hexadecimal digits, by value.
inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";
inline constexpr std::string_view kSmallHexDigits = "0123456789abcdef";

constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = to_lower(c);
  return out;
}

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

constexpr bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equal_ignoring_case(s.substr(0, prefix.size()), prefix);
}

// The value of a hexadecimal digit of either case, or -1.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Appends "%XX" for `byte`, the digits taken from `digits`.
inline void append_percent_escape(std::string& out, unsigned char byte,
                                  std::string_view digits = kHexDigits) {
  out.push_back('%');
  out.push_back(digits[byte >> 4U]);
  out.push_back(digits[byte & 0xFU]);
}

}  // namespace velmora::ascii
