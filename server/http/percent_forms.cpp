/*
 * Decodes form values byte by byte: escape_at reads one "%XX" escape, and unescape_form_value
 * walks the input, turning "+" into a blank and refusing the whole value at the first bad escape.
 */
#include "server/http/percent_forms.h"

#include "core/text/ascii.h"

namespace velmora::server {
namespace {

// The byte of the escape at i, or -1 when no escape stands there.
int escape_at(std::string_view s, std::size_t i) {
  // The i + 2 bound keeps both digit reads inside s, so a trailing "%4" gives -1.
  if (s[i] != '%' || i + 2 >= s.size()) return -1;
  const int high = ascii::hex_digit_value(s[i + 1]);
  const int low = ascii::hex_digit_value(s[i + 2]);
  return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

}  // namespace

std::optional<std::string> unescape_form_value(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '+') {
      out.push_back(' ');
    } else if (escaped[i] != '%') {
      out.push_back(escaped[i]);
    } else {
      const int byte = escape_at(escaped, i);
      if (byte < 0) return std::nullopt;
      out.push_back(static_cast<char>(byte));
      // Skips the two hex digits just consumed.
      i += 2;
    }
  }
  return out;
}

}  // namespace velmora::server
