// text_between and text_before against their rules written over a plain search.
#include <fuzzer/FuzzedDataProvider.h>

#include "alphabet.h"
#include "core/text/web/extract.h"
#include "fuzz_check.h"
#include "reference.h"

using namespace velmora;

namespace {

// The quote stand-in "#引号" is in the alphabet as one unit, so that markers
// hold it often; 'a'/'A' fold, 0xD2 is a lead byte.
std::string narrowed_with_quotes(std::string_view bytes) {
  // The five bytes that the reference's with_quotes turns into a double quote, appended as one
  // piece so a marker never holds only part of it.
  static constexpr std::string_view kQuote = "#\xD2\xFD\xBA\xC5";
  std::string out;
  for (const char c : bytes) {
    // Each byte modulo 7 picks one of seven pieces: byte 0x07 gives 0, the quote piece, and byte
    // 0x09 gives 2, 'a'.
    switch (static_cast<unsigned char>(c) % 7) {
      case 0:
        out += kQuote;
        break;
      case 1:
        out += '"';
        break;
      case 2:
        out += 'a';
        break;
      case 3:
        out += 'A';
        break;
      case 4:
        // A lone 0xD2 pairs with the first byte of the next piece, shifting character boundaries
        // relative to plain byte positions.
        out += '\xD2';
        break;
      case 5:
        out += '#';
        break;
      default:
        out += '[';
        break;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool narrow = in.ConsumeBool();
  const bool has_start = in.ConsumeBool();
  const bool case_sensitive = in.ConsumeBool();
  // Start runs from -1 to 20, which covers starts below 1 and starts past the end of short texts.
  const auto start_value = in.ConsumeIntegralInRange<std::int32_t>(-1, 20);
  const std::optional<std::int32_t> start =
      has_start ? std::optional<std::int32_t>(start_value) : std::nullopt;
  std::string left_bytes = in.ConsumeRandomLengthString(12);
  std::string right_bytes = in.ConsumeRandomLengthString(12);
  std::string text_bytes = in.ConsumeRemainingBytesAsString();
  // All three strings are narrowed together, so the markers are likely to occur in the text.
  if (narrow) {
    left_bytes = narrowed_with_quotes(left_bytes);
    right_bytes = narrowed_with_quotes(right_bytes);
    text_bytes = narrowed_with_quotes(text_bytes);
  }
  const Text left(left_bytes);
  const Text right(right_bytes);
  const Text text(text_bytes);

  const Text between = text_between(text, left, right, start, case_sensitive);
  FUZZ_CHECK_EQ(between.str(),
                fuzz::text_between(text.view(), left.view(), right.view(), start, case_sensitive));
  // Left out, letter case is ignored.
  if (!case_sensitive) FUZZ_CHECK_EQ(text_between(text, left, right, start), between);

  // text_before takes an ignore-case flag, hence the negation; it uses the same start and the
  // right marker as its separator.
  const Text before = text_before(text, right, start, !case_sensitive);
  FUZZ_CHECK_EQ(before.str(), fuzz::text_before(text.view(), right.view(), start, !case_sensitive));
  return 0;
}
