#include "core/text/code_pages/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gbk.h"

namespace velmora {
namespace {

using testing::gbk;

Bytes raw(std::string_view bytes) { return Bytes(bytes); }

TEST(Utf8Conversion, BothWays) {
  EXPECT_EQ(to_utf8(Text("\xD6\xD0")).str(), "\xE4\xB8\xAD");
  EXPECT_EQ(utf8_to_system(Text("\xE4\xB8\xAD")).str(), "\xD6\xD0");
  EXPECT_EQ(utf8_bytes_to_system(raw("\xE4\xB8\xAD")).str(), "\xD6\xD0");
  EXPECT_EQ(to_utf8(Text("plain ASCII ~!")), Text("plain ASCII ~!"));
  EXPECT_EQ(to_utf8(Text()), Text());
  EXPECT_EQ(utf8_to_system(Text()), Text());
  EXPECT_EQ(utf8_bytes_to_system(Bytes()), Text());
}

TEST(Utf8Conversion, InvalidSequencesBecomeOneQuestionMarkEach) {
  const struct {
    std::string_view utf8;
    const char* system;
  } cases[] = {
      {"a\xFF"
       "b",
       "a?b"},
      {"a\xE4\xB8"
       "b",
       "a?b"},  // a truncated sequence is one maximal subpart
      {"a\xE4\xB8\xE4\xB8\xAD", "a?\xD6\xD0"},
      {"\xC0\xAF", "??"},             // overlong form: each byte on its own
      {"\xED\xA0\x80", "???"},        // an encoded surrogate
      {"x\xF0\x9F\x98\x80y", "x?y"},  // a character 936 cannot hold
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_bytes_to_system(raw(c.utf8)), Text(c.system)) << c.system;
  }
}

TEST(Utf8Conversion, TheDirectFormsEqualTheChainsThroughUtf16) {
  std::vector<Text> samples = {gbk("中文 and ASCII, 情人节快乐"),
                               Text("a\xFF\xE4\xB8"
                                    "b\xC0\xAF\xED\xA0\x80"),
                               Text("x\xF0\x9F\x98\x80y\x80\x81"), Text("\xA1\xA1\xFE\xFE")};
  // All of them over and over, so that every kind of sequence also falls
  // across the edges of the buffers the conversions write through.
  std::string long_sample;
  while (long_sample.size() < 300'000) {
    for (const Text& t : samples) long_sample += t.str();
  }
  samples.emplace_back(long_sample);
  for (const Text& t : samples) {
    EXPECT_EQ(utf8_to_system(t), wide_to_multibyte(multibyte_to_wide(t), kGbkCodePage))
        << t.str().substr(0, 60);
    EXPECT_EQ(to_utf8(t), wide_to_multibyte(multibyte_to_wide(t, kGbkCodePage), kUtf8CodePage))
        << t.str().substr(0, 60);
  }
}

TEST(Utf8Conversion, GrowthIsNeverCutShort) {
  // Single-byte characters of 936 that take three bytes in UTF-8.
  std::string euro;
  for (int i = 0; i < 200; ++i) euro += "\x80";
  EXPECT_EQ(to_utf8(Text(euro)).size(), 600U);
  // Invalid UTF-8 that pairs up as double-byte text of 936.
  std::string invalid;
  for (int i = 0; i < 100; ++i) invalid += "\xC1\xC1";
  EXPECT_EQ(utf8_to_system(Text(invalid)), Text(std::string(200, '?')));
}

TEST(Utf8Conversion, LargeTextsConvertWholeBothWays) {
  // Far beyond the buffers of a conversion, with characters of every width:
  // 0x80 is one byte in 936 and three in UTF-8 (U+20AC).
  std::string piece = gbk("情人节快乐").str();
  piece.append(" Valentine \x80");
  std::string text;
  for (int i = 0; i < 20000; ++i) text += piece;
  const Text utf8 = to_utf8(Text(text));
  EXPECT_EQ(utf8.size(), 20000U * (15 + 11 + 3));
  EXPECT_EQ(utf8, wide_to_multibyte(multibyte_to_wide(Text(text), kGbkCodePage), kUtf8CodePage));
  EXPECT_EQ(utf8_to_system(utf8), Text(text));
  EXPECT_EQ(utf8_bytes_to_system(Bytes(utf8.view())), Text(text));
}

TEST(WideForms, TerminatedAndCounted) {
  EXPECT_EQ(multibyte_to_wide(Text("\xD6\xD0"), kGbkCodePage),
            raw(std::string_view("\x2D\x4E\0\0", 4)));
  EXPECT_EQ(multibyte_to_wide(Text("A")), raw(std::string_view("A\0\0\0", 4)));
  EXPECT_EQ(multibyte_to_wide(Text()), raw(std::string_view("\0\0", 2)));
  EXPECT_EQ(wide_to_multibyte(raw(std::string_view("\x2D\x4E\0\0B\0", 6))).str(), "\xD6\xD0");
  EXPECT_EQ(wide_to_multibyte(raw(std::string_view("\x2D\x4E", 2)), kUtf8CodePage).str(),
            "\xE4\xB8\xAD");
  EXPECT_EQ(wide_to_multibyte(Bytes()), Text());
  EXPECT_EQ(utf8_bytes_to_wide(raw("A\xE4\xB8\xAD")), raw(std::string_view("A\0\x2D\x4E", 4)));
  EXPECT_EQ(utf8_bytes_to_wide(Bytes()), Bytes());
  // Three bytes hold one unit; the third byte is ignored.
  EXPECT_EQ(wide_to_system(raw(std::string_view("\x2D\x4E\x41", 3))).str(), "\xD6\xD0");
  // A character 936 cannot hold is written as '?'.
  EXPECT_EQ(wide_to_system(raw(std::string_view("\xAC\x20", 2))).str(), "\x80");
  EXPECT_EQ(wide_to_system(raw(std::string_view("\x00\x0E", 2))), Text("?"));
}

TEST(WideForms, NonspacingMarksComposeWithTheirBaseOnly) {
  const struct {
    std::u16string_view units;
    Text system;
  } cases[] = {
      {u"e\u0301", Text("\xA8\xA6")},         // é, which 936 holds
      {u"q\u0301", Text("q?")},               // no precomposed form: the mark becomes '?'
      {u"u\u0308\u0301", gbk("ǘ")},           // the base takes both marks
      {u"e\u0301\u0301", Text("\xA8\xA6?")},  // the second mark has nothing left to join
      {u"\u0301e", Text("?e")},               // a mark before its base stays apart
      // Characters away from a mark reach the code page as they were given.
      {u"\uF92C e\u0301", Text("\xFD\x9C \xA8\xA6")},  // 936 holds U+F92C: not made 郎 (C0 C9)
      {u"\u2126 e\u0301", Text("? \xA8\xA6")},         // the Ohm sign is not made Ω (A6 B8)
      {u"\u00E3 e\u0301", Text("? \xA8\xA6")},         // ã, which 936 lacks, is '?', not 'a?'
      {u"\uF92C\u0301", Text("\xFD\x9C?")},            // a base without a composed form stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wide_to_system(testing::utf16_bytes(c.units)), c.system) << c.system.str();
    EXPECT_EQ(utf8_bytes_to_system(testing::utf8_bytes(c.units)), c.system) << c.system.str();
  }
}

TEST(WideForms, ALargeTextWithOneMarkConvertsLikeTheSameTextWithout) {
  std::u16string units;
  while (units.size() < 1'000'000) units += u"\u60C5\u4EBA\u8282 \uF92C\u2126\u00E3 ";
  const Text without = wide_to_system(testing::utf16_bytes(units));
  units += u"e\u0301";
  EXPECT_EQ(wide_to_system(testing::utf16_bytes(units)), Text(without.str() + "\xA8\xA6"));
}

TEST(WideForms, TheEdgeConversionsOfTheFrontEndsAndWinInet) {
  EXPECT_EQ(gbk_to_utf16(gbk("张三 A").view()), std::u16string(u"张三 A"));
  EXPECT_EQ(gbk_to_utf16(""), std::u16string());
  EXPECT_EQ(gbk_to_utf16("\x81"), std::u16string(u"?"));  // a lead byte alone
  EXPECT_EQ(utf16_to_gbk(u"张三 A"), gbk("张三 A").str());
  EXPECT_EQ(utf16_to_gbk(u"\u0E01\U0001F600"), "??");  // what 936 cannot hold
}

TEST(UnmappableCharacters, InvisibleOnesBecomeAQuestionMarkToo) {
  // Default ignorable characters that neither 936 nor 950 holds.
  const std::u16string_view invisible[] = {u"\u200B", u"\u200D", u"\u00AD",    u"\uFEFF",
                                           u"\u2060", u"\u034F", u"\U000E0001"};
  for (const std::u16string_view x : invisible) {
    std::u16string units(u"a");
    units.append(x).push_back(u'b');
    const Bytes terminated = testing::utf16_bytes(units + u'\0');
    const Text utf8(testing::utf8_bytes(units).view());
    EXPECT_EQ(wide_to_system(testing::utf16_bytes(units)), Text("a?b")) << utf8.str();
    EXPECT_EQ(utf8_bytes_to_system(testing::utf8_bytes(units)), Text("a?b")) << utf8.str();
    EXPECT_EQ(utf8_to_system(utf8), Text("a?b")) << utf8.str();
    EXPECT_EQ(wide_to_multibyte(terminated, kGbkCodePage), Text("a?b")) << utf8.str();
    EXPECT_EQ(wide_to_multibyte(terminated, kBig5CodePage), Text("a?b")) << utf8.str();
  }
}

TEST(Big5, ToGbkAndToSimplified) {
  // 中華民國 in Big5: A4 A4 B5 D8 A5 C1 B0 EA.
  const Text big5("\xA4\xA4\xB5\xD8\xA5\xC1\xB0\xEA");
  EXPECT_EQ(big5_to_gbk(big5), gbk("中華民國"));
  EXPECT_EQ(big5_to_simplified(big5), gbk("中华民国"));
  EXPECT_EQ(big5_to_gbk(Text("abc")), Text("abc"));
  EXPECT_EQ(big5_to_gbk(Text()), Text());
}

TEST(ToSimplifiedChinese, KeepsTheLengthAndLeavesSimplifiedTextAlone) {
  const Text traditional = gbk("體育與經濟 OK");
  const Text simplified = to_simplified_chinese(traditional);
  EXPECT_EQ(simplified.size(), traditional.size());
  EXPECT_EQ(simplified, gbk("体育与经济 OK"));
  EXPECT_EQ(to_simplified_chinese(simplified), simplified);
  EXPECT_EQ(to_simplified_chinese(Text()), Text());
  EXPECT_EQ(to_simplified_chinese(Text("a\x81")), Text("a\x81"));
  // Characters of GB2312 are simplified already, whatever else they may stand for.
  const Text simplified_only = gbk("著名的俱乐部，摔跤，乾坤，姊妹，阪神");
  EXPECT_EQ(to_simplified_chinese(simplified_only), simplified_only);
  EXPECT_EQ(big5_to_simplified(Text("\xB0\xAE\xA9\x5B")), gbk("乾坤"));  // 乾坤 in Big5
}

}  // namespace
}  // namespace velmora
