/*
 * Tests the ASCII helpers (case folding, case-blind comparison and prefix match, hexadecimal
 * digits and percent escapes) and the UTF-8 checks is_valid and sequence_length, mostly through
 * tables of inputs and expected results.
 */
#include "core/text/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/text/code_pages/utf8.h"

namespace velmora {
namespace {

TEST(Ascii, OnlyTheLettersAToZFold) {
  EXPECT_EQ(ascii::lowered("Content-LENGTH: 5"), "content-length: 5");
  // Bytes of double-byte characters and other letters stay as they are.
  EXPECT_EQ(ascii::lowered("\xC3\x80\xD6\xD0@[`{"), "\xC3\x80\xD6\xD0@[`{");
  // equal_ignoring_case compares whole strings, so a longer one is unequal even when it starts
  // with the other.
  EXPECT_TRUE(ascii::equal_ignoring_case("Set-Cookie", "set-cookie"));
  EXPECT_FALSE(ascii::equal_ignoring_case("Set-Cookie", "set-cookie2"));
  EXPECT_FALSE(ascii::equal_ignoring_case("[", "{"));  // 0x5B and 0x7B differ by 32
}

TEST(Ascii, StartsWithIgnoringCase) {
  const struct {
    std::string_view s;
    std::string_view prefix;
    bool starts;
  } cases[] = {
      {"HTTP://h/", "http://", true},
      {"http://h/", "HTTP://", true},
      {"https://h/", "http://", false},
      {"http:/", "http://", false},
      {"", "", true},
      {"x", "", true},
      {" http://", "http://", false},
  };
  // An empty prefix matches every string, the empty one too, and a leading space stops a match.
  for (const auto& c : cases) {
    EXPECT_EQ(ascii::starts_with_ignoring_case(c.s, c.prefix), c.starts) << c.s << " " << c.prefix;
  }
}

TEST(Ascii, HexadecimalDigitsBothWays) {
  // Each of the 16 digits, in both the upper-case and the small table, must map back to its own
  // value.
  for (std::size_t value = 0; value < 16; ++value) {
    EXPECT_EQ(ascii::hex_digit_value(ascii::kHexDigits[value]), static_cast<int>(value));
    EXPECT_EQ(ascii::hex_digit_value(ascii::kSmallHexDigits[value]), static_cast<int>(value));
  }
  // These sit right beside the digit ranges ('/' and ':' around the digits, '@' and 'G' around the
  // capitals, '`' and 'g' around the small letters), plus a byte of 0x80; each must give -1.
  for (const char c : std::string_view("gG/:@`-x \x80")) EXPECT_EQ(ascii::hex_digit_value(c), -1);
  std::string out;
  // Upper-case digits are the default, and every byte takes two digits: 0x0A gives "%0a", not
  // "%a".
  ascii::append_percent_escape(out, 0xD6);
  ascii::append_percent_escape(out, 0x0A, ascii::kSmallHexDigits);
  ascii::append_percent_escape(out, 0xAF, ascii::kSmallHexDigits);
  EXPECT_EQ(out, "%D6%0a%af");
}

TEST(Utf8, WellFormedSequencesOnly) {
  const struct {
    std::string_view bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xE4\xB8\xAD", true},       // 中
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC2\x80", true},           // U+0080
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE4\xB8", false},          // cut short
      {"\x80", false},              // a lone trail byte
      {"a\xFF", false},
      {std::string_view("a\0b", 3), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(Utf8, TheMaximalInvalidSubsequence) {
  std::size_t bad = 0;
  // A well-formed sequence returns its length; bad is only checked after the failing calls below.
  EXPECT_EQ(utf8::sequence_length("\xE4\xB8\xAD", bad), 3U);
  EXPECT_EQ(utf8::sequence_length("\xE4\xB8x", bad), 0U);
  EXPECT_EQ(bad, 2U);  // the two bytes that began a sequence
  EXPECT_EQ(utf8::sequence_length("\xE0\x80", bad), 0U);
  EXPECT_EQ(bad, 1U);  // 0x80 cannot follow 0xE0
  EXPECT_EQ(utf8::sequence_length("\xF0\x9F\x98", bad), 0U);
  EXPECT_EQ(bad, 3U);
  EXPECT_EQ(utf8::sequence_length("\xFF", bad), 0U);
  EXPECT_EQ(bad, 1U);
}

}  // namespace
}  // namespace velmora
