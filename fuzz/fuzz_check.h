// Property checks for the fuzz targets: a failed check prints what it compared
// and aborts, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text/text_types.h"

namespace velmora::fuzz {

// Bytes as printable ASCII, others as \xHH, for failure messages.
inline std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    // Bytes 0x20 to 0x7E are kept, except the backslash; every other byte becomes \xHH, so byte
    // 0x0A prints as \x0A and a backslash as \x5C, and the output reads back unambiguously.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      // Room for the backslash, the x, two hex digits and the terminating zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// FUZZ_CHECK_EQ calls shown on both values; overload resolution picks the form, with texts quoted
// and escaped and integers in decimal.
inline std::string shown(const Text& t) { return '"' + escaped(t.view()) + '"'; }
inline std::string shown(const Bytes& b) { return '"' + escaped(b.view()) + '"'; }
inline std::string shown(std::string_view s) { return '"' + escaped(s) + '"'; }
template <std::integral I>
std::string shown(I v) {
  return std::to_string(v);
}
inline std::string shown(double v) {
  char out[40];
  // Seventeen significant digits tell any two distinct doubles apart, so values that differ only
  // in their last bit print differently.
  std::snprintf(out, sizeof out, "%.17g", v);
  return out;
}

[[noreturn]] inline void fail(const char* what, const std::string& detail, const char* file,
                              int line) {
  // For FUZZ_CHECK the detail is empty; FUZZ_CHECK_EQ passes two lines that already end in a
  // newline.
  std::fprintf(stderr, "check failed: %s (%s:%d)\n%s", what, file, line, detail.c_str());
  std::fflush(stderr);
  // The flush comes first so that the message reaches stderr before abort ends the process.
  std::abort();
}

}  // namespace velmora::fuzz

// The do/while(false) wrapper makes the macro a single statement, so it works after an unbraced
// if; #condition prints the checked expression as it was written.
#define FUZZ_CHECK(condition)                                                    \
  do {                                                                           \
    if (!(condition)) ::velmora::fuzz::fail(#condition, "", __FILE__, __LINE__); \
  } while (false)

// Checks that two values are equal; on failure prints both.
#define FUZZ_CHECK_EQ(actual, expected)                                                           \
  do {                                                                                            \
    const auto fuzz_actual_ = (actual);                                                           \
    const auto fuzz_expected_ = (expected);                                                       \
    if (!(fuzz_actual_ == fuzz_expected_)) {                                                      \
      ::velmora::fuzz::fail(#actual " == " #expected,                                             \
                            "  actual:   " + ::velmora::fuzz::shown(fuzz_actual_) +               \
                                "\n  expected: " + ::velmora::fuzz::shown(fuzz_expected_) + "\n", \
                            __FILE__, __LINE__);                                                  \
    }                                                                                             \
  } while (false)
