/*
 * Tests the percent encoders, which write upper-case %XX escapes, and the two decoders: one turns
 * decoded UTF-8 into GBK text, the other keeps the bytes.
 */
#include "core/text/web/percent.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/gbk.h"

namespace velmora {
namespace {

using testing::gbk;

TEST(PercentEncodeText, ByteRule) {
  EXPECT_EQ(percent_encode_text(gbk("中")), Text("%D6%D0"));
  EXPECT_EQ(percent_encode_text(Text()), Text());
  EXPECT_EQ(percent_encode_text(Text("a-Z_~"), true), Text("a-Z%5F%7E"));
  EXPECT_EQ(percent_encode_text(Text("Tom\t")), Text("%54%6F%6D%09"));
}

TEST(PercentEncoding, EveryByteOrTheUnreservedRanges) {
  // percent_encode_utf8 first turns the GBK text into UTF-8, so one double-byte character becomes
  // three escapes.
  EXPECT_EQ(percent_encode_utf8(gbk("中")), Text("%E4%B8%AD"));
  EXPECT_EQ(percent_encode_utf8(Text()), Text());
  // With its flag false every byte is escaped, letters too; with true, letters, digits, '-', ','
  // and '/' stay while '_', '~', ':', '+' and '*' are escaped.
  EXPECT_EQ(percent_encode_each_byte("\xD6\xD0", false), Text("%D6%D0"));
  EXPECT_EQ(percent_encode_each_byte("Tom\t ", false), Text("%54%6F%6D%09%20"));
  EXPECT_EQ(percent_encode_each_byte("a-Z_~", true), Text("a-Z%5F%7E"));
  EXPECT_EQ(percent_encode_each_byte(",/09:+*", true), Text(",/09%3A%2B%2A"));
  EXPECT_EQ(percent_encode_utf8(Text("http://"), true), Text("http%3A//"));
}

TEST(PercentDecoding, Table) {
  const struct {
    Text in;
    Text out;
  } cases[] = {
      {"%E4%B8%AD", gbk("中")},
      {"%e4%b8%ad", gbk("中")},
      {"a+b", "a+b"},
      {"100%", "100%"},
      {"%zz", "%zz"},
      {"%%41", "%A"},
      {"%4", "%4"},
      {"%4g", "%4g"},
      {"a%00b", "ab"},
      {"%41%42", "AB"},
      {"\xE4\xB8\xAD"
       "x",
       Text("\xD6\xD0x")},  // a page in UTF-8 comes back in GBK
      {"%E4", "?"},
      {"%E4%B8", "?"},
      {"a%E2%80%8Db", "a?b"},  // U+200D, which 936 cannot hold
      {"", ""},
  };
  // '+' is not a space, a '%' without two hex digits is copied as it stands, "%00" is dropped, and
  // the result goes from UTF-8 to GBK, where a cut-short sequence or a character GBK lacks becomes
  // '?'.
  for (const auto& c : cases) EXPECT_EQ(percent_decode_utf8(c.in), c.out) << c.in.str();
}

TEST(PercentDecoding, ToBytesAsTheyStand) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"%D5%C5%C8%FD", "\xD5\xC5\xC8\xFD"},  // 张三 in GBK: no conversion
      {"%ff%FE", "\xFF\xFE"},
      {"a%00b", "ab"},
      {"%4", "%4"},
      {"%%41", "%A"},
      {"100%", "100%"},
      {"a+b", "a+b"},
  };
  // The same escape rules hold here, "%00" included, but the decoded bytes come back with no
  // conversion.
  for (const auto& c : cases) EXPECT_EQ(percent_decode_bytes(c.in).view(), c.out) << c.in;
}

}  // namespace
}  // namespace velmora
