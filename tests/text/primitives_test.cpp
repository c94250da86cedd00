/*
 * Tests the basic text primitives: hexadecimal and single-character formatting, conversions
 * between Text and Bytes that stop at a zero byte, concatenation, and comparison with or without
 * letter case. Double-byte input is built with gbk(), so the checks on folding and on character
 * boundaries run over code-page bytes rather than over single ASCII letters.
 */
#include "core/text/primitives.h"

#include <gtest/gtest.h>

#include "support/gbk.h"

namespace velmora {
namespace {

using testing::gbk;

// Negative values print as their 32-bit two's complement, so -16 gives FFFFFFF0, and no leading
// zeros are padded in.
TEST(HexText, UpperCaseWithoutLeadingZerosAndTwosComplement) {
  const struct {
    std::int32_t value;
    const char* hex;
  } cases[] = {{0, "0"},         {10, "A"},        {15, "F"},
               {16, "10"},       {255, "FF"},      {0x1234ABCD, "1234ABCD"},
               {-1, "FFFFFFFF"}, {-16, "FFFFFFF0"}};
  // The streamed value names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(hex_text(c.value), Text(c.hex)) << c.value;
}

TEST(CharOf, LowEightBitsAndZeroGivesEmpty) {
  EXPECT_EQ(char_of(0), Text());
  EXPECT_EQ(char_of(256), Text());
  // Only the low eight bits count: 321 is 0x141, whose low byte 0x41 is 'A', while 256 leaves 0
  // and so gives empty text.
  EXPECT_EQ(char_of(321), Text("A"));
  EXPECT_EQ(char_of(-32), Text("\xE0"));
  // Comparing through str() checks the high byte 0xD6 exactly as one raw byte.
  EXPECT_EQ(char_of(0xD6).str(), std::string("\xD6"));
}

TEST(TextAndBytes, ConversionsStopAtTheFirstZeroByte) {
  EXPECT_EQ(bytes_to_text(Bytes(std::string_view("a\0b", 3))), Text("a"));
  EXPECT_EQ(bytes_to_text(Bytes(std::string_view("\0b", 2))), Text());
  EXPECT_EQ(text_to_bytes(Text("ab")), Bytes(std::string_view("ab")));
  EXPECT_EQ(text_to_bytes(Text()).size(), 0U);
  // A Text built from a std::string stops at the zero byte as well, keeping only "x".
  EXPECT_EQ(Text(std::string("x\0y", 3)).size(), 1U);
  // The length is counted in bytes: 中 takes two and 'a' one, giving 3.
  EXPECT_EQ(text_length(gbk("中a")), 3);
  // Bytes keep zero bytes, so both of them count.
  EXPECT_EQ(bytes_length(Bytes(std::string_view("\0\0", 2))), 2);
}

TEST(ConcatText, JoinsInOrder) {
  EXPECT_EQ(concat_text(Text("ab"), "", Text("c"), std::string_view("de")), Text("abcde"));
  EXPECT_EQ(concat_text(Text(), Text()), Text());
}

TEST(CompareText, WholeTextsAndLetterCase) {
  EXPECT_EQ(compare_text("abc", "abc", true), 0);
  EXPECT_NE(compare_text("ab", "abc", true), 0);
  EXPECT_NE(compare_text("abc", "ab", false), 0);
  EXPECT_NE(compare_text("HTTP://", "http://", true), 0);
  EXPECT_EQ(compare_text("HTTP://", "http://", false), 0);
  EXPECT_EQ(compare_text("", "", false), 0);
  // Double-byte letters fold through the code page's upper-case mapping.
  EXPECT_EQ(compare_text(gbk("ａｂ"), gbk("ＡＢ"), false), 0);
  EXPECT_EQ(compare_text(gbk("α"), gbk("Α"), false), 0);
  EXPECT_NE(compare_text(gbk("ａ"), gbk("Ａ"), true), 0);
  // A double-byte character never equals a pair of single-byte ones.
  EXPECT_NE(compare_text(gbk("中"), Text("\xD6\xF0"), false), 0);
  // Two different double-byte characters stay unequal even when case is ignored.
  EXPECT_NE(compare_text(gbk("中"), gbk("国"), false), 0);
}

}  // namespace
}  // namespace velmora
