// Look-ups of the double-byte characters of code page 936, from the tables
// generated at build time (chinese_tables.h): upper case and simplified form.
#pragma once

#include <cstdint>

namespace velmora {

// `code` is lead byte << 8 | trail byte. Gives the code of the upper-case form
// when code page 936 holds one as a double-byte character, else `code` itself.
std::uint16_t gbk_upper(std::uint16_t code);

// The code of the simplified form of a traditional character, when it is one
// other double-byte character of 936, else `code` itself (a character of
// GB2312, the simplified set, stays).
std::uint16_t gbk_simplified(std::uint16_t code);

}  // namespace velmora
