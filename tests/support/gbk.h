// Test helper: GBK bytes of a UTF-8 literal, converted by the platform's library
// directly (ICU, or the Windows API), so that tests can write Chinese text
// readably without going through the code under test.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "core/text/text_types.h"

namespace velmora::testing {

std::string gbk_bytes(std::string_view utf8);
inline Text gbk(std::string_view utf8) { return Text(gbk_bytes(utf8)); }
std::string utf8_of_gbk(std::string_view gbk);

// UTF-16 text as the counted byte string of its units (low byte first), and
// as UTF-8 bytes: one input for both ways into system text.
Bytes utf16_bytes(std::u16string_view units);
Bytes utf8_bytes(std::u16string_view units);

}  // namespace velmora::testing

namespace velmora {
// Readable failure messages: printable ASCII as it is, other bytes as \xNN.
void PrintTo(const Text& text, std::ostream* out);
void PrintTo(const Bytes& bytes, std::ostream* out);
}  // namespace velmora
