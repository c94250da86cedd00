#include "core/text/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace velmora {
namespace {

// Full-width digits, signs and letters (A3 A1 to A3 FE) become their ASCII
// byte; the double-byte blank, tilde and stars become ' ', '~' and '*'.
std::string half_width(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    const auto lead = static_cast<unsigned char>(t[i]);
    if (lead < 0x80 || i + 1 >= t.size()) {
      out.push_back(t[i]);
      i += 1;
      continue;
    }
    const auto trail = static_cast<unsigned char>(t[i + 1]);
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
      out.push_back(static_cast<char>(trail - 0x80));
    } else if (lead == 0xA1 && trail == 0xA1) {
      out.push_back(' ');
    } else if (lead == 0xA1 && trail == 0xAB) {
      out.push_back('~');
    } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
      out.push_back('*');
    } else {
      out.append(t.substr(i, 2));
    }
    i += 2;
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::int64_t kExponentLimit = 1'000'000'000'000;

}  // namespace

double to_number(const Text& text) {
  const std::string t = half_width(text.view());
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;

  // The number is copied into a form that from_chars reads: sign, digits with
  // at most one '.', and an exponent written with 'e'. from_chars rounds it
  // correctly however many digits it has.
  std::string number;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  bool digits = false;
  bool point = false;
  // Where the first digit other than '0' stands: the digits from it to the
  // point, or the zeros between the point and it.
  bool significant = false;
  std::int64_t integer_digits = 0;
  std::int64_t fraction_zeros = 0;
  for (; i < t.size(); ++i) {
    if (is_digit(t[i])) {
      digits = true;
      number.push_back(t[i]);
      significant = significant || t[i] != '0';
      if (!point && significant) ++integer_digits;
      if (point && !significant) ++fraction_zeros;
    } else if (t[i] == '.' && !point) {
      point = true;
      number.push_back('.');
    } else {
      break;
    }
  }
  if (!digits) return 0.0;
  // Its power of ten, before the exponent.
  const std::int64_t leading_place =
      integer_digits > 0 ? integer_digits - 1 : -(fraction_zeros + 1);
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    std::size_t j = i + 1;
    std::string written = "e";
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) written.push_back(t[j++]);
    if (j < t.size() && is_digit(t[j])) {
      for (; j < t.size() && is_digit(t[j]); ++j) {
        written.push_back(t[j]);
        // Held far beyond the range of a double, which changes no outcome.
        exponent = std::min<std::int64_t>(exponent * 10 + (t[j] - '0'), kExponentLimit);
      }
      if (written[1] == '-') exponent = -exponent;
      number += written;
    }
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double. Which of the two is told by the
    // place of the first significant digit, not by the exponent's sign: long
    // runs of digits move the point as far as the exponent does.
    value = leading_place + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

std::int32_t truncate_to_integer(double value) {
  if (std::isnan(value)) return 0;
  constexpr double two_to_63 = 9223372036854775808.0;
  std::int64_t whole = 0;
  if (value >= two_to_63) {
    whole = std::numeric_limits<std::int64_t>::max();
  } else if (value < -two_to_63) {
    whole = std::numeric_limits<std::int64_t>::min();
  } else {
    whole = static_cast<std::int64_t>(value);
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

Text number_to_text(std::int32_t value) { return Text(std::to_string(value)); }

Text bool_to_text(bool value) { return value ? kTrueText : kFalseText; }

}  // namespace velmora
