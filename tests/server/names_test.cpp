/*
 * Checks the text handling behind greeting links. It covers GBK percent escapes decoded to UTF-8
 * names, lx and cl read from a query, a request target split into path and query, and strict
 * form-value unescaping. It also covers UTF-8 validation and HTML escaping of text. Parameterised
 * suites pair each input with its expected output.
 */
#include "server/routes/names.h"

#include <gtest/gtest.h>

#include <ostream>

#include "core/text/code_pages/utf8.h"
#include "server/http/percent_forms.h"
#include "server/http/request_target.h"
#include "server/routes/html.h"

namespace velmora::server {
namespace {

struct NameCase {
  const char* escaped;
  const char* utf8;
};

// Makes gtest show the escaped input when naming a failing case.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.escaped; }

class DecodeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DecodeName, GivesTheNameAsTyped) {
  EXPECT_EQ(decode_name(GetParam().escaped), GetParam().utf8);
}

// Hex digits may be upper or lower case. A malformed escape such as "%zz" is kept literally while
// the escapes after it are still decoded. A lead byte with no valid second byte ("%D5" at the end,
// or "%81" before a space) becomes one "?" and the following byte survives.
INSTANTIATE_TEST_SUITE_P(
    Names, DecodeName,
    ::testing::Values(NameCase{"%D5%C5%C8%FD", "张三"}, NameCase{"%C0%EE%CB%C4", "李四"},
                      NameCase{"%d5%c5%c8%fd", "张三"}, NameCase{"%54%6F%6D", "Tom"},
                      NameCase{"%20%09", " \t"}, NameCase{"Tom", "Tom"},
                      // A lone "%" and escapes without two digits stay as they are.
                      NameCase{"%", "%"}, NameCase{"100%", "100%"}, NameCase{"%4", "%4"},
                      NameCase{"%zz%41", "%zzA"},
                      // "%00" adds nothing; "+" is no blank in a link's query.
                      NameCase{"%00%41", "A"}, NameCase{"a+b", "a+b"},
                      // Invalid GBK: the code page's replacement character.
                      NameCase{"%D5", "?"}, NameCase{"%D5%C5%D5", "张?"},
                      NameCase{"%81%20A", "? A"}));

TEST(GreetingNames, TakesLxAsTheLovedOneAndClAsTheSender) {
  const auto names = greeting_names("lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD");
  ASSERT_TRUE(names);
  EXPECT_EQ(names->loved_one, "李四");
  EXPECT_EQ(names->sender, "张三");
  // The order of the keys in the query does not matter. With lx given twice, the first value, "B",
  // is the one taken.
  const auto swapped = greeting_names("cl=%41&lx=%42&lx=%43");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->loved_one, "B");
  EXPECT_EQ(swapped->sender, "A");
}

TEST(GreetingNames, AMissingOrEmptyNameMakesTheLinkIncomplete) {
  // A key must match whole, so "xlx" is not lx. A key without "=" counts as missing. A value that
  // decodes to nothing ("%00") counts as empty.
  for (const char* query :
       {"", "lx=%41", "cl=%41", "lx=&cl=%41", "lx=%41&cl", "lx=%00&cl=%41", "xlx=%41&cl=%41"}) {
    EXPECT_FALSE(greeting_names(query)) << query;
  }
}

TEST(SplitTarget, SeparatesPathQueryAndFragment) {
  // The fragment after '#' belongs to neither the path nor the query.
  const auto t = split_target("/qingrenjie/1314.asp?lx=%41&cl=%42#top");
  EXPECT_EQ(t.path, "/qingrenjie/1314.asp");
  EXPECT_EQ(t.query, "lx=%41&cl=%42");
  EXPECT_EQ(split_target("/healthz").query, "");
}

TEST(FormValue, DecodesStrictly) {
  // Unlike decode_name, a form value turns '+' into a blank. Any malformed escape makes the whole
  // value nullopt instead of being kept.
  EXPECT_EQ(unescape_form_value("%68%74%74%70+x"), std::optional<std::string>("http x"));
  for (const char* bad : {"%", "%4", "%G0", "abc%"}) EXPECT_FALSE(unescape_form_value(bad)) << bad;
}

TEST(ValidUtf8, AcceptsWellFormedTextOnly) {
  EXPECT_TRUE(utf8::is_valid("http://a/\xE4\xB8\xAD"));
  // Rejected: a byte never valid in UTF-8, an overlong form, a truncated three-byte sequence, an
  // encoded surrogate and a code point above U+10FFFF.
  for (const char* bad : {"\xFF", "\xC0\xAF", "\xE4\xB8", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    EXPECT_FALSE(utf8::is_valid(bad)) << bad;
  }
}

struct EscapeCase {
  const char* text;
  const char* escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.text; }

class HtmlEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(HtmlEscape, IsSafeInTextAndAttributes) {
  EXPECT_EQ(html_escape(GetParam().text), GetParam().escaped);
}

// Non-ASCII text passes unchanged, and the five characters & < > " ' are replaced. "&amp;" is
// escaped again, so input is never taken as already escaped.
INSTANTIATE_TEST_SUITE_P(Texts, HtmlEscape,
                         ::testing::Values(EscapeCase{"张三", "张三"},
                                           EscapeCase{"a & b", "a &amp; b"},
                                           EscapeCase{"<img src=x onerror=alert(1)>",
                                                      "&lt;img src=x onerror=alert(1)&gt;"},
                                           EscapeCase{"\"><script>", "&quot;&gt;&lt;script&gt;"},
                                           EscapeCase{"it's", "it&#39;s"},
                                           EscapeCase{"&amp;", "&amp;amp;"}));

}  // namespace
}  // namespace velmora::server
