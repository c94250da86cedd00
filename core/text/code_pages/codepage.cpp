#include "core/text/code_pages/codepage.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/code_pages/gbk_pairs.h"
#include "core/text/scan.h"
#include "ports/code_pages.h"

namespace velmora {
namespace {

using code_pages::Unmappable;

// UTF-16 units as bytes, low byte first, and back.
std::string units_to_bytes(std::u16string_view units) {
  std::string out(units.size() * 2, '\0');
  if constexpr (std::endian::native == std::endian::little) {
    if (!units.empty()) std::memcpy(out.data(), units.data(), out.size());
  } else {
    for (std::size_t i = 0; i < units.size(); ++i) {
      out[2 * i] = static_cast<char>(units[i] & 0xFF);
      out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
  }
  return out;
}

std::u16string bytes_to_units(std::string_view bytes, std::size_t count) {
  std::u16string out(count, u'\0');
  if constexpr (std::endian::native == std::endian::little) {
    if (count != 0) std::memcpy(out.data(), bytes.data(), count * 2);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
  }
  return out;
}

// The units of a terminated UTF-16 byte string, before its first zero unit.
std::u16string terminated_units(const Bytes& wide) {
  std::u16string units = bytes_to_units(wide.view(), wide.size() / 2);
  units.resize(std::min(units.size(), units.find(u'\0')));
  return units;
}

bool is_lead_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_trail_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point that begins at i, and the index after it.
char32_t code_point_at(std::u16string_view units, std::size_t& i) {
  const char16_t first = units[i++];
  if (is_lead_surrogate(first) && i < units.size() && is_trail_surrogate(units[i])) {
    return 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10U) + (units[i++] - 0xDC00);
  }
  return first;
}

void append_code_point(std::u16string& units, std::size_t& write, char32_t c) {
  if (c < 0x10000) {
    units[write++] = static_cast<char16_t>(c);
  } else {
    units[write++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10U));
    units[write++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FFU));
  }
}

bool encodable_in_gbk(char32_t c) {
  std::u16string units(2, u'\0');
  std::size_t n = 0;
  append_code_point(units, n, c);
  units.resize(n);
  return !code_pages::encode(kGbkCodePage, units, Unmappable::kStop).empty();
}

// None lies below U+0300, and none among the CJK ideographs (U+3400 to
// U+9FFF), which make up most of the text here.
bool is_nonspacing_mark(char32_t c) {
  return c >= 0x300 && (c < 0x3400 || c > 0x9FFF) && code_pages::is_nonspacing_mark(c);
}

// A base character followed by nonspacing marks: the base takes the marks, one
// after the other, as long as each step gives a precomposed character that 936
// holds; the marks after the first one that it cannot take stay as they are.
// Nothing but such runs changes, so every other character reaches the code
// page exactly as it was given.
std::u16string compose_for_gbk(std::u16string units) {
  // A precomposed character never takes more units than its base and marks,
  // so the result is written over the input: units before `write` are done.
  std::size_t write = 0;
  std::size_t i = 0;
  while (i < units.size()) {
    const std::size_t base_at = i;
    char32_t composed = code_point_at(units, i);
    std::size_t end = i;
    while (end < units.size()) {
      std::size_t next = end;
      const char32_t mark = code_point_at(units, next);
      if (!is_nonspacing_mark(mark)) break;
      const char32_t pair = code_pages::compose_pair(composed, mark);
      if (pair == 0 || !encodable_in_gbk(pair)) break;
      composed = pair;
      end = next;
    }
    if (end == i) {  // nothing composed here: the character stays as it is
      for (std::size_t k = base_at; k < i; ++k) units[write++] = units[k];
      continue;
    }
    append_code_point(units, write, composed);
    i = end;
  }
  units.resize(write);
  return units;
}

}  // namespace

Bytes multibyte_to_wide(const Text& text, std::optional<std::int32_t> code_page) {
  std::u16string units = code_pages::decode(code_page.value_or(kUtf8CodePage), text.view());
  units.push_back(u'\0');
  return Bytes(units_to_bytes(units));
}

Text wide_to_multibyte(const Bytes& wide, std::optional<std::int32_t> code_page) {
  return Text(code_pages::encode(code_page.value_or(kSystemCodePage), terminated_units(wide)));
}

std::u16string gbk_to_utf16(std::string_view bytes) {
  return code_pages::decode(kGbkCodePage, bytes);
}

std::string utf16_to_gbk(std::u16string_view units) {
  return code_pages::encode(kGbkCodePage, units, Unmappable::kQuestionMark);
}

// Both give what wide_to_multibyte(multibyte_to_wide(...)) gives, in one pass.
Text to_utf8(const Text& text) {
  return Text(code_pages::convert(kUtf8CodePage, kGbkCodePage, text.view()), Text::HoldsNoZero{});
}

Text utf8_to_system(const Text& text) {
  return Text(code_pages::convert(kGbkCodePage, kUtf8CodePage, text.view()), Text::HoldsNoZero{});
}

Text big5_to_gbk(const Text& text) {
  return Text(code_pages::encode(kGbkCodePage, code_pages::decode(kBig5CodePage, text.view()),
                                 Unmappable::kDrop));
}

Text to_simplified_chinese(const Text& text) {
  std::string out = text.str();
  for (std::size_t i = 0; i + 1 < out.size(); i += scan::char_width(out[i])) {
    if (!scan::is_lead(out[i])) continue;
    const auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(out[i]) << 8 |
                                                 static_cast<unsigned char>(out[i + 1]));
    const std::uint16_t simple = gbk_simplified(code);
    out[i] = static_cast<char>(simple >> 8);
    out[i + 1] = static_cast<char>(simple & 0xFF);
  }
  return Text(std::move(out));
}

Text big5_to_simplified(const Text& text) { return to_simplified_chinese(big5_to_gbk(text)); }

Bytes utf8_bytes_to_wide(const Bytes& bytes) {
  return Bytes(units_to_bytes(code_pages::decode(kUtf8CodePage, bytes.view())));
}

Text wide_to_system(const Bytes& wide) {
  return Text(code_pages::encode(kGbkCodePage,
                                 compose_for_gbk(bytes_to_units(wide.view(), wide.size() / 2))));
}

// wide_to_system(utf8_bytes_to_wide(bytes)) without the byte string between.
Text utf8_bytes_to_system(const Bytes& bytes) {
  return Text(code_pages::encode(kGbkCodePage,
                                 compose_for_gbk(code_pages::decode(kUtf8CodePage, bytes.view()))));
}

}  // namespace velmora
