// trim_both: the text is the result with nothing but blanks before and after
// it, and the result neither begins nor ends with a blank, read character by
// character from its start.
#include <string>

#include "alphabet.h"
#include "core/text/search/search.h"
#include "fuzz_check.h"
#include "reference.h"

using namespace velmora;

namespace {

// Length of the blank at i (0x20, or the pair A1 A1), else 0. Callers look
// only at character boundaries.
std::size_t blank_at(std::string_view t, std::size_t i) {
  if (t[i] == ' ') return 1;
  if (t[i] == '\xA1' && i + 1 < t.size() && t[i + 1] == '\xA1') return 2;
  return 0;
}

// Whether `t` from `i` on is blanks only, read character by character.
bool blanks_only(std::string_view t, std::size_t i) {
  while (i < t.size()) {
    const std::size_t b = blank_at(t, i);
    if (b == 0) return false;
    i += b;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // An odd first byte: the rest is narrowed to blanks, A1 (half a double-byte
  // blank, or one whole), a letter and another lead byte.
  if (!bytes.empty() && (bytes[0] & 1) != 0) {
    bytes = fuzz::narrowed(bytes.substr(1), " \xA1\xA1x\x81");
  }
  const Text text(bytes);
  const std::string_view t = text.view();
  const Text out = trim_both(text);
  const std::string_view r = out.view();

  // Where the result stands: after the blanks at the start.
  std::size_t begin = 0;
  while (begin < t.size() && blank_at(t, begin) != 0) begin += blank_at(t, begin);
  FUZZ_CHECK_EQ(std::string(t.substr(begin, r.size())), std::string(r));
  if (r.empty()) {
    FUZZ_CHECK(begin == t.size());  // nothing but blanks
    return 0;
  }
  // Read character by character from the result's start, the text has a
  // character boundary where the result ends, the result's last character is
  // no blank, and only blanks follow.
  const std::size_t end = begin + r.size();
  std::size_t i = begin;
  std::size_t last = begin;
  while (i < end) {
    last = i;
    i += fuzz::width_at(t, i);
  }
  FUZZ_CHECK(i == end);
  FUZZ_CHECK(blank_at(t.substr(0, end), last) == 0);
  FUZZ_CHECK(blanks_only(t, end));
  return 0;
}
