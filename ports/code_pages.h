// The platform's code-page converters, as the text library needs them. One
// adapter implements these for the build: ICU, or the national-language
// services. Code pages are 936 (GBK), 950 (Big5) and 65001 (UTF-8); any other
// number means 936.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::code_pages {

// What becomes of a character that the target code page cannot hold.
enum class Unmappable {
  kQuestionMark,  // written as '?', the invisible ones (U+200B, U+FEFF, ...) too
  kDrop,          // left out
  kStop,          // the whole result is empty
};

// The UTF-16 units of `bytes` read in `code_page`. An invalid or unassigned
// sequence of 936 or 950 reads as '?' (the text library's tests pin down which
// bytes make one sequence); an invalid UTF-8 sequence reads as U+FFFD, one for
// each maximal invalid subsequence.
std::u16string decode(std::int32_t code_page, std::string_view bytes);

// `units` written in `code_page`. An unpaired surrogate counts as a character
// that 936 and 950 cannot hold; in UTF-8 it is written as U+FFFD.
std::string encode(std::int32_t code_page, std::u16string_view units,
                   Unmappable unmappable = Unmappable::kQuestionMark);

// encode(to, decode(from, bytes)) in one pass where the platform can.
std::string convert(std::int32_t to, std::int32_t from, std::string_view bytes);

// True for a nonspacing combining mark (general category Mn).
bool is_nonspacing_mark(char32_t c);

// The character that canonical composition makes of `base` followed by
// `mark`, or 0 when there is none.
char32_t compose_pair(char32_t base, char32_t mark);

}  // namespace velmora::code_pages
