/*
 * Converts between texts and percent escapes. Both encoders pass their bytes, the text's own or
 * its UTF-8 form, through percent_encode_each_byte. Decoding collects bytes first, and only
 * percent_decode_utf8 then reads them as UTF-8 into system text.
 */
#include "core/text/web/percent.h"

#include <string>

#include "core/text/ascii.h"
#include "core/text/code_pages/codepage.h"
#include "ports/event_pump.h"

namespace velmora {
namespace {

bool unreserved(unsigned char c) {
  // 0x2C to 0x39 covers ',', '-', '.', '/' and the ten digits.
  return (c >= 0x2C && c <= 0x39) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

Text percent_encode_each_byte(std::string_view bytes, bool keep_unreserved) {
  std::string out;
  // Three output bytes per input byte is the most any byte can take.
  out.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (keep_unreserved && unreserved(c)) {
      out.push_back(byte);
    } else {
      ascii::append_percent_escape(out, c);
    }
    process_events();
  }
  return Text(std::move(out));
}

Text percent_encode_text(const Text& text, std::optional<bool> keep_unreserved) {
  return percent_encode_each_byte(text.view(), keep_unreserved.value_or(false));
}

Text percent_encode_utf8(const Text& text, std::optional<bool> keep_unreserved) {
  return percent_encode_each_byte(to_utf8(text).view(), keep_unreserved.value_or(false));
}

Bytes percent_decode_bytes(std::string_view t) {
  std::string collected;
  collected.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Both digits must exist before the end, so "%4" at the end and "%G1" are copied as they are,
    // while "%41" gives "A".
    if (t[i] == '%' && i + 2 < t.size() && ascii::hex_digit_value(t[i + 1]) >= 0 &&
        ascii::hex_digit_value(t[i + 2]) >= 0) {
      const int value = ascii::hex_digit_value(t[i + 1]) * 16 + ascii::hex_digit_value(t[i + 2]);
      // A decoded zero is dropped, so an escape never adds a zero byte.
      if (value != 0) collected.push_back(static_cast<char>(value));
      i += 2;
    } else {
      collected.push_back(t[i]);
    }
  }
  return Bytes(std::move(collected));
}

Text percent_decode_utf8(const Text& text) {
  return utf8_bytes_to_system(percent_decode_bytes(text.view()));
}

}  // namespace velmora
