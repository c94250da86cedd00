// A plain UTF-8 decoder for the fuzz targets: each well-formed sequence gives
// its code point, and each maximal ill-formed part (the longest prefix of a
// well-formed sequence, or else one byte) gives one U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::fuzz {

inline std::vector<char32_t> decode_utf8(std::string_view in) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
      value = b0 & 0x1FU;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      value = b0 & 0x0FU;
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      value = b0 & 0x07U;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < in.size()) {
      const auto b = static_cast<unsigned char>(in[i + taken]);
      const unsigned char lo = taken == 1 ? low : 0x80;
      const unsigned char hi = taken == 1 ? high : 0xBF;
      if (b < lo || b > hi) break;
      value = (value << 6U) | (b & 0x3FU);
      ++taken;
    }
    out.push_back(taken == length ? value : 0xFFFD);
    i += taken;
  }
  return out;
}

// UTF-16 units, low byte first.
inline std::string utf16_bytes(const std::vector<char32_t>& code_points) {
  std::string out;
  const auto unit = [&out](char32_t u) {
    out.push_back(static_cast<char>(u & 0xFFU));
    out.push_back(static_cast<char>((u >> 8U) & 0xFFU));
  };
  for (const char32_t c : code_points) {
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10U));
      unit(0xDC00 + ((c - 0x10000) & 0x3FFU));
    } else {
      unit(c);
    }
  }
  return out;
}

}  // namespace velmora::fuzz
