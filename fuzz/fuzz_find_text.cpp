// find_text against a plain search that tries every character boundary.
#include <fuzzer/FuzzedDataProvider.h>

#include "alphabet.h"
#include "core/text/search/search.h"
#include "fuzz_check.h"
#include "reference.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The bytes are used in a fixed order: flags and the start first, then up to 16 bytes of sought
  // text, and then the rest as the text.
  const bool narrow = in.ConsumeBool();
  const bool ignore_case = in.ConsumeBool();
  const bool has_start = in.ConsumeBool();
  // Values from -2 to 70 cover starts below 1, which the reference treats as the first byte, and
  // starts past the end of short texts.
  const auto start_value = in.ConsumeIntegralInRange<std::int32_t>(-2, 70);
  const std::optional<std::int32_t> start =
      has_start ? std::optional<std::int32_t>(start_value) : std::nullopt;
  std::string sought_bytes = in.ConsumeRandomLengthString(16);
  std::string text_bytes = in.ConsumeRemainingBytesAsString();
  fuzz::narrow_if(narrow, sought_bytes, text_bytes);
  const Text sought(sought_bytes);
  const Text text(text_bytes);

  const std::int32_t p = find_text(text, sought, start, ignore_case);
  // Widened to the reference's 64-bit return type before comparing.
  FUZZ_CHECK_EQ(static_cast<std::int64_t>(p),
                fuzz::find_text(text.view(), sought.view(), start, ignore_case));
  // Found exactly, it is found ignoring case too, and never later.
  if (!ignore_case && p != -1) {
    // Folding only adds matches, so the exact match at p still matches folded, and a folded match
    // may lie earlier.
    const std::int32_t folded = find_text(text, sought, start, true);
    FUZZ_CHECK(folded != -1 && folded <= p);
  }
  return 0;
}
