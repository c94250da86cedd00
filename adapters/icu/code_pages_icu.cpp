// The code-page converters over ICU.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <memory>

#include "ports/code_pages.h"

namespace velmora::code_pages {
namespace {

constexpr std::int32_t kBig5 = 950;
constexpr std::int32_t kUtf8 = 65001;

std::int32_t normalise(std::int32_t code_page) {
  return (code_page == kUtf8 || code_page == kBig5) ? code_page : 936;
}

const char* icu_name(std::int32_t code_page) {
  switch (normalise(code_page)) {
    case kUtf8:
      return "UTF-8";
    case kBig5:
      return "windows-950-2000";
    default:
      return "windows-936-2000";
  }
}

// Invalid input of 936 and 950 reads as '?'.
void question_mark_to_unicode(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                              UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  *error = U_ZERO_ERROR;
  const UChar question = u'?';
  ucnv_cbToUWriteUChars(args, &question, 1, 0, error);
}

// A character that the target cannot hold is written as the substitute, one
// for each character. ICU's own substituting callback leaves out the default
// ignorable characters (U+200B, U+200D, U+00AD, U+FEFF and the like) instead;
// here they are replaced like any other.
void question_mark_from_unicode(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                                UChar32, UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  *error = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(args, 0, error);
}

// One converter for each code page and kind of replacement, per thread: ICU
// converters keep state and are not to be shared between threads.
struct ConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterDeleter>;

// A character that the target cannot hold ends the conversion with an error.
// ICU's own stopping callback lets the default ignorable characters through
// (left out); here they stop it like any other.
void stop_from_unicode(const void*, UConverterFromUnicodeArgs*, const UChar*, int32_t, UChar32,
                       UConverterCallbackReason, UErrorCode*) {}

UConverter* converter(std::int32_t code_page, Unmappable unmappable) {
  thread_local std::array<ConverterPtr, 9> cache;
  const std::int32_t cp = normalise(code_page);
  const std::size_t slot = (cp == kUtf8   ? 0U
                            : cp == kBig5 ? 3U
                                          : 6U) +
                           static_cast<std::size_t>(unmappable);
  if (!cache[slot]) {
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr made(ucnv_open(icu_name(cp), &error));
    if (U_FAILURE(error) || !made) return nullptr;
    if (cp != kUtf8) {
      ucnv_setSubstChars(made.get(), "?", 1, &error);
      ucnv_setToUCallBack(made.get(), question_mark_to_unicode, nullptr, nullptr, nullptr, &error);
    }
    if (unmappable == Unmappable::kQuestionMark) {
      ucnv_setFromUCallBack(made.get(), question_mark_from_unicode, nullptr, nullptr, nullptr,
                            &error);
    } else if (unmappable == Unmappable::kDrop) {
      ucnv_setFromUCallBack(made.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr,
                            &error);
    } else {
      ucnv_setFromUCallBack(made.get(), stop_from_unicode, nullptr, nullptr, nullptr, &error);
    }
    cache[slot] = std::move(made);
  }
  ucnv_reset(cache[slot].get());
  return cache[slot].get();
}

// Converted text is written through a small buffer and appended to a result
// that has room reserved for the worst case of the conversion: the result is
// neither filled with zeros first nor moved while it grows. A worst case set
// too low costs speed only, never text.
constexpr std::size_t kChunkBytes = 32 * 1024;

// `step` runs one ICU call that writes into [write, limit) and advances write;
// it is called again as long as ICU reports that the buffer was full.
template <typename Char, typename Step>
std::basic_string<Char> drain(std::size_t worst_case, Step step) {
  std::basic_string<Char> out;
  out.reserve(worst_case);
  std::array<Char, kChunkBytes / sizeof(Char)> chunk;  // written before it is read
  UErrorCode error = U_ZERO_ERROR;
  do {
    error = U_ZERO_ERROR;
    Char* write = chunk.data();
    step(write, chunk.data() + chunk.size(), error);
    out.append(chunk.data(), static_cast<std::size_t>(write - chunk.data()));
  } while (error == U_BUFFER_OVERFLOW_ERROR);
  if (U_FAILURE(error)) out.clear();
  return out;
}

}  // namespace

// Every unit that these code pages give needs at least one input byte.
std::u16string decode(std::int32_t code_page, std::string_view in) {
  if (in.empty()) return {};
  UConverter* conv = converter(code_page, Unmappable::kQuestionMark);
  if (conv == nullptr) return {};
  const char* read = in.data();
  return drain<char16_t>(in.size(), [&](char16_t*& write, char16_t* limit, UErrorCode& error) {
    ucnv_toUnicode(conv, &write, limit, &read, in.data() + in.size(), nullptr, true, &error);
  });
}

// At most three bytes for each unit in UTF-8, two in code pages 936 and 950.
std::string encode(std::int32_t code_page, std::u16string_view in, Unmappable unmappable) {
  if (in.empty()) return {};
  UConverter* conv = converter(code_page, unmappable);
  if (conv == nullptr) return {};
  const std::size_t per_unit = normalise(code_page) == kUtf8 ? 3 : 2;
  const UChar* read = in.data();
  return drain<char>(in.size() * per_unit, [&](char*& write, char* limit, UErrorCode& error) {
    ucnv_fromUnicode(conv, &write, limit, &read, in.data() + in.size(), nullptr, true, &error);
  });
}

// ICU converts UTF-8 and code page 936 into each other without pivoting
// through a whole UTF-16 string, with the same replacements. Into UTF-8 a byte
// of 936 can take three bytes (0x80 is U+20AC); into 936 no UTF-8 sequence
// takes more bytes than it had, and an invalid one becomes one '?'.
std::string convert(std::int32_t to, std::int32_t from, std::string_view in) {
  if (in.empty()) return {};
  UConverter* source = converter(from, Unmappable::kQuestionMark);
  UConverter* target = converter(to, Unmappable::kQuestionMark);
  if (source == nullptr || target == nullptr) return {};
  const std::size_t per_byte = normalise(to) == kUtf8 ? 3 : 1;
  std::array<UChar, 1024> pivot;  // ICU keeps track of what it holds
  UChar* pivot_source = pivot.data();
  UChar* pivot_target = pivot.data();
  const char* read = in.data();
  return drain<char>(in.size() * per_byte, [&](char*& write, char* limit, UErrorCode& error) {
    ucnv_convertEx(target, source, &write, limit, &read, in.data() + in.size(), pivot.data(),
                   &pivot_source, &pivot_target, pivot.data() + pivot.size(), false, true, &error);
  });
}

bool is_nonspacing_mark(char32_t c) {
  return u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK;
}

char32_t compose_pair(char32_t base, char32_t mark) {
  UErrorCode error = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
  if (U_FAILURE(error)) return 0;
  const UChar32 pair = nfc->composePair(static_cast<UChar32>(base), static_cast<UChar32>(mark));
  return pair < 0 ? 0 : static_cast<char32_t>(pair);
}

}  // namespace velmora::code_pages
