// Well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing past
// U+10FFFF). Header-only, so that the code-page adapters and the service use
// the same rule without linking the text library.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora::utf8 {

// The length of the well-formed sequence at the start of `s` (not empty), or 0
// when there is none; `bad` is then the length of the maximal invalid
// subsequence there (at least 1): the longest start of a well-formed sequence.
constexpr std::size_t sequence_length(std::string_view s, std::size_t& bad) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t size = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;  // not a surrogate
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // not beyond U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < size; ++k) {
    if (k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[k]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
    bad = k + 1;
  }
  return size;
}

// True when all of `bytes` is well-formed UTF-8.
constexpr bool is_valid(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t size = sequence_length(bytes.substr(i), bad);
    if (size == 0) return false;
    i += size;
  }
  return true;
}

}  // namespace velmora::utf8
