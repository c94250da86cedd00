/*
 * Builds test byte strings from UTF-16 units and gives gtest readable printers for Text and Bytes,
 * both sharing one escaping routine.
 */
#include "support/gbk.h"

#include <utility>

namespace velmora::testing {

Bytes utf16_bytes(std::u16string_view units) {
  std::string out;
  for (const char16_t u : units) {
    // Low byte first: a unit 0x1234 gives 0x34 then 0x12.
    out.push_back(static_cast<char>(u & 0xFFU));
    out.push_back(static_cast<char>(u >> 8U));
  }
  return Bytes(std::move(out));
}

}  // namespace velmora::testing

namespace velmora {
namespace {
void print_bytes(std::string_view bytes, std::ostream* out) {
  static constexpr std::string_view digits = "0123456789ABCDEF";
  *out << '"';
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // A backslash is escaped too, as \x5C, so every \x in the output begins an escape.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      *out << c;
    } else {
      *out << "\\x" << digits[b >> 4U] << digits[b & 0xFU];
    }
  }
  *out << '"';
}
}  // namespace
void PrintTo(const Text& text, std::ostream* out) { print_bytes(text.view(), out); }
void PrintTo(const Bytes& bytes, std::ostream* out) { print_bytes(bytes.view(), out); }
}  // namespace velmora
