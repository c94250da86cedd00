// The contract of the code-page port (ports/code_pages.h), asked of the adapter
// this program is linked with: ICU on Linux, the national-language services
// under Wine. The text library's own rules on top of it: codepage_test.cpp.
#include "ports/code_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velmora {
namespace {

using code_pages::Unmappable;

constexpr std::int32_t kGbk = 936;
constexpr std::int32_t kBig5 = 950;
constexpr std::int32_t kUtf8 = 65001;

std::string units_of(std::u16string_view units) {
  std::string out;
  for (const char16_t u : units) out += std::to_string(static_cast<unsigned>(u)) + " ";
  return out;
}

TEST(CodePagesContract, Decode) {
  const struct {
    std::int32_t code_page;
    std::string_view bytes;
    std::u16string_view units;
  } cases[] = {
      {kGbk, "\xD6\xD0 A", u"中 A"},
      {kGbk, "\x81", u"?"},  // a lead byte alone
      {kGbk, "", u""},
      {1252, "\xD6\xD0", u"中"},  // any other number means 936
      {kBig5, "\xA4\xA4\xB5\xD8", u"中華"},
      {kUtf8, "\xE4\xB8\xAD", u"中"},
      {kUtf8, "\xF0\x9F\x98\x80", u"\U0001F600"},
      // One U+FFFD for each maximal invalid subsequence.
      {kUtf8, "\xE4\xB8x", u"\uFFFDx"},
      {kUtf8, "\xC0\xAF", u"\uFFFD\uFFFD"},
      {kUtf8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {kUtf8,
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {kUtf8, "\xF0\x9F\x98", u"\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(units_of(code_pages::decode(c.code_page, c.bytes)), units_of(c.units))
        << c.code_page << " " << ::testing::PrintToString(c.bytes);
  }
}

TEST(CodePagesContract, Encode) {
  const struct {
    std::int32_t code_page;
    std::u16string_view units;
    Unmappable unmappable;
    std::string_view bytes;
  } cases[] = {
      {kGbk, u"中 A", Unmappable::kQuestionMark, "\xD6\xD0 A"},
      {kBig5, u"中華", Unmappable::kQuestionMark, "\xA4\xA4\xB5\xD8"},
      {kUtf8, u"中\U0001F600", Unmappable::kQuestionMark, "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      // What 936 cannot hold, in each of the three ways.
      {kGbk, u"a\u0E01b", Unmappable::kQuestionMark, "a?b"},
      {kGbk, u"a\u0E01b", Unmappable::kDrop, "ab"},
      {kGbk, u"a\u0E01b", Unmappable::kStop, ""},
      {kGbk, u"a\U0001F600b", Unmappable::kQuestionMark, "a?b"},
      // The invisible ones too.
      {kGbk, u"a\u200Bb\uFEFF", Unmappable::kQuestionMark, "a?b?"},
      // An unpaired surrogate: a character 936 cannot hold; U+FFFD in UTF-8.
      {kGbk, u"a\xD800", Unmappable::kQuestionMark, "a?"},
      {kGbk, u"\xDC00z", Unmappable::kDrop, "z"},
      {kUtf8, u"a\xD800", Unmappable::kQuestionMark, "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_pages::encode(c.code_page, c.units, c.unmappable), c.bytes)
        << c.code_page << " " << units_of(c.units);
  }
}

TEST(CodePagesContract, ConvertIsEncodeOfDecode) {
  const struct {
    std::int32_t to;
    std::int32_t from;
    std::string_view bytes;
  } cases[] = {
      {kUtf8, kGbk, "\xD6\xD0 A"},       {kGbk, kUtf8, "\xE4\xB8\xAD x"},
      {kGbk, kUtf8, "\xE4\xB8x\xC0"},    {kGbk, kUtf8, "\xE0\xB8\x81"},  // U+0E01
      {kGbk, kBig5, "\xA4\xA4\xB5\xD8"}, {kUtf8, kGbk, "\x81"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_pages::convert(c.to, c.from, c.bytes),
              code_pages::encode(c.to, code_pages::decode(c.from, c.bytes)))
        << c.to << " " << c.from << " " << ::testing::PrintToString(c.bytes);
  }
}

TEST(CodePagesContract, NonspacingMarksAndComposition) {
  EXPECT_TRUE(code_pages::is_nonspacing_mark(0x0301));  // combining acute accent
  EXPECT_TRUE(code_pages::is_nonspacing_mark(0x20D7));  // combining right arrow above
  EXPECT_FALSE(code_pages::is_nonspacing_mark(U'a'));
  EXPECT_FALSE(code_pages::is_nonspacing_mark(0x0903));  // a spacing mark (Mc)
  EXPECT_FALSE(code_pages::is_nonspacing_mark(0x4E2D));  // 中
  EXPECT_EQ(code_pages::compose_pair(U'e', 0x0301), char32_t{0x00E9});
  EXPECT_EQ(code_pages::compose_pair(U'A', 0x030A), char32_t{0x00C5});
  EXPECT_EQ(code_pages::compose_pair(U'a', U'b'), char32_t{0});
  EXPECT_EQ(code_pages::compose_pair(U'q', 0x0301), char32_t{0});
}

}  // namespace
}  // namespace velmora
