// Fuzz input narrowed to a few bytes that matter to the text routines, so that
// matches, letter-case pairs, double-byte characters and blanks are frequent.
#pragma once

#include <string>
#include <string_view>

namespace velmora::fuzz {

// 'a' and 'A' fold into each other; 0x81 and 0xD6 are lead bytes, and after
// one of them 'a', 'A' or 0x81 is a second byte; A1 A1 is the double-byte
// blank.
inline constexpr std::string_view kTextAlphabet = "aAb \x81\xD6\xA1#";

inline std::string narrowed(std::string_view bytes, std::string_view alphabet = kTextAlphabet) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes)
    out.push_back(alphabet[static_cast<unsigned char>(c) % alphabet.size()]);
  return out;
}

// Each of `inputs` narrowed in place, when `narrow` is set (the target's first
// choice, so that both plain and narrowed inputs are tried).
template <typename... Strings>
void narrow_if(bool narrow, Strings&... inputs) {
  if (narrow) ((inputs = narrowed(inputs)), ...);
}

}  // namespace velmora::fuzz
