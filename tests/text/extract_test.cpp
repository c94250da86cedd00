/*
 * Tests text_between and text_before on tables of texts, delimiters, optional start positions and
 * case flags.
 */
#include "core/text/web/extract.h"

#include <gtest/gtest.h>

#include "core/text/primitives.h"
#include "support/gbk.h"

namespace velmora {
namespace {

TEST(TextBetween, Table) {
  const struct {
    Text text, left, right;
    std::optional<std::int32_t> start;
    std::optional<bool> case_sensitive;
    Text expected;
  } cases[] = {
      {"<P>x</p>", "<p>", "</P>", {}, {}, "x"},
      {"<P>x</p>", "<p>", "</P>", {}, true, ""},
      {"a[x]b[y]", "[", "]", {}, {}, "x"},
      {"a[x]b[y]", "[", "]", 2, {}, "x"},
      {"a[x]b[y]", "[", "]", 5, {}, ""},  // ']' sought from 5 within 'y]'
      {"say \"hi\" now", kQuoteMarker, kQuoteMarker, {}, {}, "hi"},
      {"<a href=\"u\">", concat_text("href=", kQuoteMarker), kQuoteMarker, {}, {}, "u"},
      {"abc", "", "c", {}, {}, "ab"},
      {"abc", "a", "", {}, {}, ""},
      {"abc", "c", "x", {}, {}, ""},
      {"abc", "x", "c", {}, {}, ""},
      {"", "", "", {}, {}, ""},
      {"[1][2]", "[", "]", {}, {}, "1"},
  };
  // Matching ignores case unless case_sensitive is true; kQuoteMarker matches a double quote; only
  // the first pair counts; an empty left delimiter means from the start, and an absent delimiter
  // or an empty right one gives empty text.
  for (const auto& c : cases) {
    EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.case_sensitive), c.expected)
        << c.text.str();
  }
}

TEST(TextBefore, Table) {
  EXPECT_EQ(text_before("a=1; path=/", ";"), Text("a=1"));
  EXPECT_EQ(text_before("a=1", ";"), Text());
  EXPECT_EQ(text_before(";a", ";"), Text());
  // From 3 the ';' at index 3 is found, so "a;b" comes back; from -4 the first ';' is still found.
  EXPECT_EQ(text_before("a;b;c", ";", 3), Text("a;b"));
  EXPECT_EQ(text_before("a;b", ";", -4), Text("a"));
  EXPECT_EQ(text_before("aXb", "x"), Text());
  // By default "x" does not match "X"; with the fourth argument true it does.
  EXPECT_EQ(text_before("aXb", "x", {}, true), Text("a"));
}

}  // namespace
}  // namespace velmora
