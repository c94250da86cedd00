/*
 * Tests number parsing and truncation, the text forms of numbers and truth values, blank and
 * byte-string helpers, line reading and the millisecond uptime counter. lines_of drives read_line
 * over a TextStream until at_end, checks that each call moves the position forward, and checks
 * that one more read at the end yields empty text. The two to_number tables differ in strictness:
 * the first allows a few units of rounding, while the second demands the exactly nearest double.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "core/text/line_reader.h"
#include "core/text/numbers.h"
#include "core/text/values.h"
#include "support/gbk.h"

namespace velmora {
namespace {

using testing::gbk;

// Parsing takes the longest numeric prefix after blanks. "- 7" gives 0 because the blank after the
// sign ends it. 'd' marks an exponent as 'e' does. "1e" and "1e+" stop before the bare marker, and
// "0x10" stops at the x after reading 0.
TEST(ToNumber, Table) {
  const struct {
    Text text;
    double expected;
  } cases[] = {
      {"81", 81},        {" 81", 81},      {"81abc", 81},  {gbk("８１"), 81},   {"", 0},
      {"abc", 0},        {"- 7", 0},       {"1e3", 1000},  {"1d3", 1000},       {"1E+2", 100},
      {"2e-1", 0.2},     {".5", 0.5},      {"81.9", 81.9}, {"-5.5", -5.5},      {"+4", 4},
      {"\t\r\n 12", 12}, {"1.2.3", 1.2},   {"1e", 1},      {"1e+", 1},          {".", 0},
      {gbk("－３"), -3}, {gbk("　７"), 7}, {"0x10", 0},    {"1e999", HUGE_VAL},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, and HUGE_VAL, being infinite, compares
  // equal only to itself.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(to_number(c.text), c.expected) << c.text.str();
}

// The 400 zeros push the digit strings far past a double's precision, so the digits and the
// exponent must be combined before rounding.
TEST(ToNumber, LongDigitStringsAreReadAsTheNearestDouble) {
  const std::string zeros(400, '0');
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::string text;
    double expected;
  } cases[] = {
      {"0." + zeros + "1", 0.0},    // 1e-401: too small, though no exponent
      {"1" + zeros + "e-10", inf},  // 1e390: too large, though the exponent is negative
      {"-1" + zeros + "d-10", -inf},
      {"0." + zeros + "1e401", 1.0},  // the digits and the exponent together
      {"1" + zeros + "e-400", 1.0},
      {"0." + zeros + "e999", 0.0},              // zero stays zero whatever the exponent
      {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: a tie, rounded to even
      // Digit 400 places on decides that it lies above the tie.
      {"9007199254740993." + zeros + "1", 9007199254740994.0},
      {"1e99999999999999999999", inf},
      {"1e-99999999999999999999", 0.0},
  };
  // Plain EXPECT_EQ demands the exact double here, unlike the table above.
  for (const auto& c : cases) EXPECT_EQ(to_number(Text(c.text)), c.expected) << c.text;
}

TEST(TruncateToInteger, TowardZeroLowBitsAndClamped) {
  EXPECT_EQ(truncate_to_integer(to_number("81.9")), 81);
  EXPECT_EQ(truncate_to_integer(-5.5), -5);
  // 4294967377 is 2^32 + 81, so its low 32 bits leave 81.
  EXPECT_EQ(truncate_to_integer(4294967377.0), 81);  // low 32 bits of a 64-bit value
  // NaN truncates to 0.
  EXPECT_EQ(truncate_to_integer(std::nan("")), 0);
  // Beyond 64 bits the value is clamped rather than undefined.
  EXPECT_EQ(truncate_to_integer(to_number("99999999999999999999999")), -1);
  EXPECT_EQ(truncate_to_integer(-std::numeric_limits<double>::infinity()), 0);
}

TEST(NumberAndTruthTexts, Forms) {
  EXPECT_EQ(number_to_text(25), Text("25"));
  EXPECT_EQ(number_to_text(-7), Text("-7"));
  EXPECT_EQ(number_to_text(0), Text("0"));
  // The two truth values come out as the characters 真 and 假 in the code page's bytes.
  EXPECT_EQ(bool_to_text(true), gbk("真"));
  EXPECT_EQ(bool_to_text(false), gbk("假"));
}

TEST(Values, BlanksZerosAndByteStrings) {
  EXPECT_EQ(blank_text(3), Text("   "));
  EXPECT_EQ(blank_text(0), Text());
  // A negative count gives an empty result rather than failing.
  EXPECT_EQ(blank_bytes(-3), Bytes());
  EXPECT_EQ(repeat_zero_bytes(3), Bytes(std::string_view("\0\0\0", 3)));
  EXPECT_EQ(repeat_spaces(0), Text());
  // bytes_left keeps zero bytes, which the Text conversions would cut off.
  EXPECT_EQ(bytes_left(Bytes(std::string_view("a\0b", 3)), 2), Bytes(std::string_view("a\0", 2)));
  EXPECT_EQ(bytes_left(Bytes(std::string_view("ab")), 0), Bytes());
  EXPECT_EQ(bytes_left(Bytes(std::string_view("ab")), 9), Bytes(std::string_view("ab")));
  EXPECT_TRUE(bytes_equal(Bytes(), Bytes(std::string_view(""))));
  // A trailing zero byte makes the lengths differ, so the two are unequal.
  EXPECT_FALSE(bytes_equal(Bytes(std::string_view("a\0", 2)), Bytes(std::string_view("a"))));
  EXPECT_EQ(concat_bytes(Bytes(), Bytes()), Bytes());
  EXPECT_EQ(concat_bytes(Bytes(std::string_view("a\0", 2)), Bytes(std::string_view("b"))),
            Bytes(std::string_view("a\0b", 3)));
  // 0x80000000 | 0x10 | 0x4000 is 0x80004010, which is negative as an int32.
  EXPECT_EQ(bit_or(0x80000000U, 0x10, 0x4000), static_cast<std::int32_t>(0x80004010U));
}

std::vector<std::string> lines_of(std::string bytes) {
  TextStream stream(std::move(bytes));
  std::vector<std::string> lines;
  while (!stream.at_end()) {
    const std::size_t before = stream.position;
    lines.push_back(read_line(stream).str());
    EXPECT_GT(stream.position, before);
  }
  // Reading past the end yields empty text.
  EXPECT_EQ(read_line(stream), Text());
  return lines;
}

TEST(ReadLine, Table) {
  using L = std::vector<std::string>;
  EXPECT_EQ(lines_of("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n"),
            (L{"HTTP/1.1 200 OK", "Set-Cookie: a=1", ""}));
  // A CR followed by another CR stays in the line, and only the CR LF pair ends it.
  EXPECT_EQ(lines_of("a\r\r\nb"), (L{"a\r", "b"}));
  // An LF alone ends a line, and the final CR at the end of the input is dropped.
  EXPECT_EQ(lines_of("a\n\nb\r"), (L{"a", "", "b"}));
  EXPECT_EQ(lines_of(""), L{});
  // An LF right after a lead byte is that character's second byte.
  EXPECT_EQ(lines_of("\x81\nx\ny"), (L{"\x81\nx", "y"}));
  // 0x1A ends its line and the next starts after it.
  EXPECT_EQ(lines_of("a\x1A"
                     "b\r\nc\x1A"),
            (L{"a", "b", "c"}));
  // Each 0x1A ends one empty line, and no further line follows the last one.
  EXPECT_EQ(lines_of("\x1A\x1A"), (L{"", ""}));
  // A lead byte at the very end stays in the line.
  EXPECT_EQ(lines_of("x\x81"), (L{"x\x81"}));
}

TEST(UptimeMs, MovesWithTheMonotonicClock) {
  const std::int32_t first = uptime_ms();
  // Busy-waiting on steady_clock spends at least 20 ms without sleeping.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  while (std::chrono::steady_clock::now() < until) {
  }
  // Subtracting as unsigned keeps the difference right if the 32-bit counter wraps between the two
  // reads.
  const std::int32_t elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(uptime_ms()) -
                                                         static_cast<std::uint32_t>(first));
  EXPECT_GE(elapsed, 20);
  // The upper bound catches a counter that runs in a unit finer than milliseconds.
  EXPECT_LT(elapsed, 1000);
}

}  // namespace
}  // namespace velmora
