// The test helpers' conversions, through ICU directly.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <utility>

#include "support/gbk.h"

namespace velmora::testing {
namespace {

std::string convert(const char* to, const char* from, std::string_view in) {
  // Four bytes per input byte plus four is taken as room enough; on any ICU error, a too-small
  // buffer included, the result is empty rather than partial.
  std::string out(in.size() * 4 + 4, '\0');
  UErrorCode error = U_ZERO_ERROR;
  const int32_t n = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()), in.data(),
                                 static_cast<int32_t>(in.size()), &error);
  out.resize(U_SUCCESS(error) ? static_cast<std::size_t>(n) : 0);
  return out;
}

}  // namespace

std::string gbk_bytes(std::string_view utf8) { return convert("windows-936-2000", "UTF-8", utf8); }
std::string utf8_of_gbk(std::string_view gbk) { return convert("UTF-8", "windows-936-2000", gbk); }

Bytes utf8_bytes(std::u16string_view units) {
  // Three bytes per unit bound the UTF-8: one unit needs at most three, and a surrogate pair's two
  // units need four.
  std::string out(units.size() * 3, '\0');
  int32_t n = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &n, units.data(),
              static_cast<int32_t>(units.size()), &error);
  out.resize(U_SUCCESS(error) ? static_cast<std::size_t>(n) : 0);
  return Bytes(std::move(out));
}

}  // namespace velmora::testing
