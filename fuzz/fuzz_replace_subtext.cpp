// replace_subtext against a plain character-by-character scan.
#include <fuzzer/FuzzedDataProvider.h>

#include "alphabet.h"
#include "core/text/search/search.h"
#include "fuzz_check.h"
#include "reference.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes are used in order: flags, start and count, the sought text and the replacement of up
  // to 8 bytes each, and then the rest as the text.
  FuzzedDataProvider in(data, size);
  const bool narrow = in.ConsumeBool();
  const bool case_sensitive = in.ConsumeBool();
  // Start runs from -2 to 40 and count from -1 to 5, which covers unlimited (negative) counts,
  // zero (no change) and small limits.
  const auto start = in.ConsumeIntegralInRange<std::int32_t>(-2, 40);
  const auto count = in.ConsumeIntegralInRange<std::int32_t>(-1, 5);
  std::string sought_bytes = in.ConsumeRandomLengthString(8);
  const Text replacement(in.ConsumeRandomLengthString(8));
  std::string text_bytes = in.ConsumeRemainingBytesAsString();
  // Sought and text are narrowed together; the replacement is not, so it may hold any bytes.
  fuzz::narrow_if(narrow, sought_bytes, text_bytes);
  const Text sought(sought_bytes);
  const Text text(text_bytes);

  // Compared as std::string because the reference returns one.
  const Text out = replace_subtext(text, sought, replacement, start, count, case_sensitive);
  FUZZ_CHECK_EQ(out.str(), fuzz::replace_subtext(text.view(), sought.view(), replacement.view(),
                                                 start, count, case_sensitive));
  // Left out, the count means every occurrence, as a negative one does.
  FUZZ_CHECK_EQ(replace_subtext(text, sought, replacement, start, {}, case_sensitive),
                replace_subtext(text, sought, replacement, start, -1, case_sensitive));
  return 0;
}
