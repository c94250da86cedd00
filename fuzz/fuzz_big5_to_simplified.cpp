// Big5 to system text against ICU's own Big5 and GBK converters, and the
// traditional-to-simplified mapping: same length, single bytes untouched, each
// changed character the simplified form of the one it replaced.
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

#include "core/text/code_pages/codepage.h"
#include "fuzz_check.h"

using namespace velmora;

namespace {

// Opens an ICU converter whose to-Unicode side stops at the first byte sequence it cannot read,
// and whose from-Unicode side skips, writing nothing, any character it cannot write.
UConverter* open_stopping(const char* name) {
  UErrorCode error = U_ZERO_ERROR;
  UConverter* c = ucnv_open(name, &error);
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &error);
  return c;
}

// The text read as Big5, when every byte of it is valid Big5.
bool read_big5(std::string_view in, std::u16string& units) {
  // Opened on the first call and kept for the whole run; ucnv_reset clears any state left over
  // from an earlier input.
  static UConverter* const big5 = open_stopping("windows-950-2000");
  units.assign(in.size() + 1, u'\0');
  UErrorCode error = U_ZERO_ERROR;
  ucnv_reset(big5);
  const int32_t n = ucnv_toUChars(big5, units.data(), static_cast<int32_t>(units.size()), in.data(),
                                  static_cast<int32_t>(in.size()), &error);
  // With the stop callback, any invalid or cut-off Big5 sequence fails here, and the caller then
  // skips the ICU comparison.
  if (U_FAILURE(error)) return false;
  units.resize(static_cast<std::size_t>(n));
  return true;
}

// Units in code page 936, characters it cannot hold left out.
std::string write_936(std::u16string_view units) {
  static UConverter* const gbk = open_stopping("windows-936-2000");
  // Each unit gets four bytes, plus four spare; on any failure the result is emptied rather than
  // left partial.
  std::string out(units.size() * 4 + 4, '\0');
  UErrorCode error = U_ZERO_ERROR;
  ucnv_reset(gbk);
  const int32_t n = ucnv_fromUChars(gbk, out.data(), static_cast<int32_t>(out.size()), units.data(),
                                    static_cast<int32_t>(units.size()), &error);
  out.resize(U_SUCCESS(error) ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Decodes a single double-byte code page 936 character; on failure it returns no units at all.
std::u16string read_936(std::string_view pair) {
  static UConverter* const gbk = open_stopping("windows-936-2000");
  std::u16string units(4, u'\0');
  UErrorCode error = U_ZERO_ERROR;
  ucnv_reset(gbk);
  const int32_t n =
      ucnv_toUChars(gbk, units.data(), 4, pair.data(), static_cast<int32_t>(pair.size()), &error);
  units.resize(U_SUCCESS(error) ? static_cast<std::size_t>(n) : 0);
  return units;
}

// Applies ICU's Traditional-Simplified transform to the units, building the transliterator once
// and reusing it for every input.
std::u16string simplified_form(const std::u16string& units) {
  static const std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode error = U_ZERO_ERROR;
    return std::unique_ptr<icu::Transliterator>(
        icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, error));
  }();
  icu::UnicodeString s(reinterpret_cast<const UChar*>(units.data()),
                       static_cast<int32_t>(units.size()));
  t->transliterate(s);
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()),
                        static_cast<std::size_t>(s.length()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text big5(std::string_view(reinterpret_cast<const char*>(data), size));
  const Text gbk = big5_to_gbk(big5);
  std::u16string units;
  // The GBK form is compared with ICU's reading and writing only when ICU accepts every byte as
  // Big5; the checks below run for every input.
  if (read_big5(big5.view(), units)) FUZZ_CHECK_EQ(gbk.str(), Text(write_936(units)).str());

  const Text simplified = big5_to_simplified(big5);
  // The one-step conversion must equal converting to GBK and then simplifying.
  FUZZ_CHECK_EQ(simplified, to_simplified_chinese(gbk));
  // Equal lengths mean byte i of both texts starts the same character, so the loop can walk them
  // together.
  FUZZ_CHECK_EQ(simplified.size(), gbk.size());
  const std::string_view g = gbk.view();
  const std::string_view s = simplified.view();
  for (std::size_t i = 0; i < g.size();) {
    // A byte of 0x80 or more with a byte after it starts a pair; a lead byte at the very end
    // stands alone, as in width_at.
    const bool pair = static_cast<unsigned char>(g[i]) >= 0x80 && i + 1 < g.size();
    if (!pair) {
      // Single bytes must come through unchanged.
      FUZZ_CHECK_EQ(s[i], g[i]);
      ++i;
      continue;
    }
    if (s.substr(i, 2) != g.substr(i, 2)) {
      // A changed character is the simplified form of the one it replaced.
      const std::u16string before = read_936(g.substr(i, 2));
      // Both sides are escaped so that a failure prints readable bytes; the expected pair is the
      // original character decoded, simplified and written back to 936.
      FUZZ_CHECK_EQ(Text(fuzz::escaped(write_936(simplified_form(before)))),
                    Text(fuzz::escaped(s.substr(i, 2))));
    }
    // Steps over the whole pair, which keeps i on a character boundary.
    i += 2;
  }
  return 0;
}
