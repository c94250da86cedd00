/*
 * Percent-encodes bytes, or the UTF-8 form of system text, and decodes escapes back to bytes, or
 * through UTF-8 to system text. Encoding dispatches pending window events after each byte.
 */
#include "core/text/percent.h"

#include <string>

#include "core/text/codepage.h"
#include "core/text/event_pump.h"

namespace velmora {
namespace {

// Besides ASCII letters, 0x2C to 0x39 keeps ',', '-', '.', '/' and the digits.
bool unreserved(unsigned char c) {
  return (c >= 0x2C && c <= 0x39) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Text percent_encode_each_byte(std::string_view bytes, bool keep_unreserved) {
  static constexpr std::string_view digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (keep_unreserved && unreserved(c)) {
      out.push_back(byte);
    } else {
      const char escape[3] = {'%', digits[c >> 4U], digits[c & 0xFU]};
      out.append(escape, 3);
    }
    process_events();
  }
  return Text(std::move(out));
}

Text percent_encode_utf8(const Text& text, std::optional<bool> keep_unreserved) {
  return percent_encode_each_byte(to_utf8(text).view(), keep_unreserved.value_or(false));
}

Bytes percent_decode_bytes(std::string_view t) {
  std::string collected;
  collected.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A '%' without two hex digits of either case after it is copied as it is, so "%4G" stays
    // three bytes.
    if (t[i] == '%' && i + 2 < t.size() && hex_digit(t[i + 1]) >= 0 && hex_digit(t[i + 2]) >= 0) {
      const int value = hex_digit(t[i + 1]) * 16 + hex_digit(t[i + 2]);
      // A %00 escape is consumed but adds no byte, so "a%00b" decodes to "ab".
      if (value != 0) collected.push_back(static_cast<char>(value));
      i += 2;
    } else {
      collected.push_back(t[i]);
    }
  }
  return Bytes(std::move(collected));
}

// The bytes are read as UTF-8, with invalid sequences as U+FFFD, and written in 936 with marks
// composed.
Text percent_decode_utf8(const Text& text) {
  return utf8_bytes_to_system(percent_decode_bytes(text.view()));
}

}  // namespace velmora
