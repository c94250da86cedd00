// to_number: a number is written out (sign, digits, point, exponent, in
// half- or full-width characters, with blanks before and anything after it) and
// must be read back as the value the C library reads from its plain form.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/text/numbers.h"
#include "fuzz_check.h"

using namespace velmora;

namespace {

// The full-width form of a printable ASCII byte (A3 A1 to A3 FE).
std::string full_width(char c) { return std::string{'\xA3', static_cast<char>(c + 0x80)}; }

std::string digits(FuzzedDataProvider& in, std::size_t most) {
  std::string out;
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, most);
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(static_cast<char>('0' + in.ConsumeIntegralInRange(0, 9)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    // Raw input: defined for every text, and the integer form for every value.
    const double value = to_number(Text(in.ConsumeRemainingBytesAsString()));
    FUZZ_CHECK(!std::isnan(value));
    (void)truncate_to_integer(value);
    return 0;
  }
  const bool full = in.ConsumeBool();
  // Blanks before the number: ASCII white space, and the double-byte blank.
  static const char* const kBlanks[] = {" ", "\t", "\n", "\v", "\f", "\r", "\xA1\xA1"};
  std::string text;
  for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 3); n > 0; --n) {
    text += kBlanks[in.ConsumeIntegralInRange<std::size_t>(0, full ? 6 : 5)];
  }
  static const char* const kSigns[] = {"", "+", "-"};
  const std::string sign = kSigns[in.ConsumeIntegralInRange(0, 2)];
  std::string whole = digits(in, 20);
  const std::string fraction = in.ConsumeBool() ? "." + digits(in, 20) : "";
  if (whole.empty() && fraction.size() < 2) whole = "0";  // at least one digit
  // The exponent: a letter, a sign, digits (none: it is not read). Negative
  // ones have at most two digits, so that every value is 0 or a normal number.
  std::string exponent;
  std::string exponent_read;  // as the C library writes it
  if (in.ConsumeBool()) {
    const std::string e_sign = kSigns[in.ConsumeIntegralInRange(0, 2)];
    const std::string e_digits = digits(in, e_sign == "-" ? 2 : 3);
    exponent = std::string(1, "eEdD"[in.ConsumeIntegralInRange(0, 3)]) + e_sign + e_digits;
    if (!e_digits.empty()) exponent_read = "e" + e_sign + e_digits;
  }
  // What follows the number never continues it.
  const std::string tail = in.ConsumeBool() ? "x" + in.ConsumeRandomLengthString(8) : "";

  const std::string written = sign + whole + fraction + exponent;
  const double expected = std::strtod((sign + whole + fraction + exponent_read).c_str(), nullptr);
  for (const char c : written) text += full && in.ConsumeBool() ? full_width(c) : std::string(1, c);
  text += tail;
  FUZZ_CHECK_EQ(to_number(Text(text)), expected);
  return 0;
}
