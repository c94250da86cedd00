// UTF-8 bytes to UTF-16 and to system text: the units against a plain decoder;
// the system text against the one-pass conversion; valid text that code page
// 936 holds comes back to the same UTF-8.
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <string>

#include "core/text/code_pages/codepage.h"
#include "fuzz_check.h"
#include "utf8_reference.h"

using namespace velmora;

namespace {

// Whether code page 936 holds every one of these characters (an ICU converter
// of its own that stops at the first one it cannot write).
bool held_by_936(const std::vector<char32_t>& code_points) {
  static UConverter* const conv = [] {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* c = ucnv_open("windows-936-2000", &error);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    return c;
  }();
  for (const char32_t c : code_points) {
    UChar units[2];
    int32_t n = 0;
    if (c >= 0x10000) {
      units[n++] = static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10U));
      units[n++] = static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FFU));
    } else {
      units[n++] = static_cast<UChar>(c);
    }
    char out[8];
    UErrorCode error = U_ZERO_ERROR;
    ucnv_reset(conv);
    // ICU writes nothing for the default ignorables (U+061C, U+200B...) and
    // reports no error: those are not held either.
    const int32_t written = ucnv_fromUChars(conv, out, sizeof out, units, n, &error);
    if (U_FAILURE(error) || written == 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const Bytes bytes(in);
  const std::vector<char32_t> code_points = fuzz::decode_utf8(in);

  FUZZ_CHECK_EQ(utf8_bytes_to_wide(bytes).str(), fuzz::utf16_bytes(code_points));

  bool marks = false;
  bool replaced = false;
  bool zero = false;
  for (const char32_t c : code_points) {
    marks = marks || u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK;
    replaced = replaced || c == 0xFFFD;
    zero = zero || c == 0;
  }
  const Text system = utf8_bytes_to_system(bytes);
  // Without nonspacing marks nothing is composed, so both roads give the same
  // text (up to a zero byte, where a text ends).
  if (!marks) FUZZ_CHECK_EQ(system, utf8_to_system(Text(in)));
  if (!marks && !replaced && !zero && held_by_936(code_points)) {
    FUZZ_CHECK_EQ(to_utf8(system).str(), std::string(in));
  }
  return 0;
}
