// The code-page converters over the Windows national-language services.
//
// The platform gives the characters: every mapping of code pages 936 and 950
// comes from MultiByteToWideChar and WideCharToMultiByte, and UTF-8 text is
// converted by them. The rules of what an invalid or unmappable piece of input
// becomes are the text library's own (ports/code_pages.h), and Windows differs
// from them in several places:
//   - in 936 and 950 MultiByteToWideChar makes one default character of a
//     lead byte and the byte after it even where that byte cannot follow a
//     lead byte (81 30 is one '?'); here the lead byte is a '?' of its own and
//     the byte after it is read afresh (81 30 is "?0");
//   - WideCharToMultiByte writes a character outside the BMP as two default
//     characters, one for each surrogate, and (without WC_NO_BEST_FIT_CHARS) a
//     look-alike for many characters that the code page lacks; here a
//     character that the code page cannot hold is one '?', left out, or the
//     end of the conversion, as the caller asks;
//   - for invalid UTF-8, MultiByteToWideChar does not always give one U+FFFD
//     for each maximal invalid subsequence (Wine 8 makes two of the encoded
//     surrogate ED A0 80, and three of F4 90 80 80); here it always does.
// So the two double-byte code pages are read from the platform once, into a
// table for each direction, and text is converted through those tables in one
// pass; UTF-8 is converted by the platform in one call for each run of valid
// input, the invalid pieces between the runs replaced here.
#include <windows.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/code_pages/utf8.h"
#include "ports/code_pages.h"

namespace velmora::code_pages {
namespace {

constexpr UINT kGbk = 936;
constexpr UINT kBig5 = 950;

bool is_utf8(std::int32_t code_page) { return code_page == CP_UTF8; }
UINT double_byte_page(std::int32_t code_page) { return code_page == kBig5 ? kBig5 : kGbk; }

constexpr char16_t kQuestionMark = u'?';

bool is_lead_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_trail_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units are wchar_t on Windows");

// ---------------------------------------------------------------------------
// Code pages 936 and 950.
//
// Both have the same shape: bytes 0x00-0x80 and 0xFF are characters of one
// byte, 0x81-0xFE lead bytes, and a lead byte followed by 0x40-0x7E or
// 0x80-0xFE makes a pair, assigned or not. Any other byte after a lead byte
// (0x00-0x3F, 0x7F, 0xFF) is a character of its own, so the lead byte stands
// alone and reads as '?'; so does a lead byte at the end of the input.

bool is_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool is_trail(unsigned char b) { return b >= 0x40 && b != 0x7F && b != 0xFF; }

// A code that no character has: 0xFF never ends a pair.
constexpr std::uint16_t kNoCode = 0xFFFF;

struct DoubleByteTables {
  std::array<char16_t, 256> single{};  // the unit of each byte that is not a lead byte
  std::vector<char16_t> pair;          // by (lead - 0x81) * 256 + trail; '?' where unassigned
  std::vector<std::uint16_t> code;     // by unit: byte, or lead << 8 | trail, or kNoCode
};

std::size_t pair_slot(unsigned char lead, unsigned char trail) {
  return static_cast<std::size_t>(lead - 0x81) * 256 + trail;
}

// The platform's character for an unassigned sequence, which reads as '?'
// here (it is '?' itself in both code pages, but need not be).
char16_t unicode_default_char(UINT cp) {
  CPINFOEXW info{};
  return GetCPInfoExW(cp, 0, &info) != 0 ? static_cast<char16_t>(info.UnicodeDefaultChar)
                                         : kQuestionMark;
}

// Each sequence is read with flags 0: MB_ERR_INVALID_CHARS would also refuse
// byte 0xFF, which both code pages hold (U+F8F5 in 936, U+F8F8 in 950) under
// Wine. An unassigned sequence gives the default character, made '?' here.
void read_row(UINT cp, unsigned char lead, char16_t unassigned, DoubleByteTables& t) {
  std::string bytes;
  std::vector<unsigned char> trails;
  for (int trail = 0x40; trail <= 0xFE; ++trail) {
    if (!is_trail(static_cast<unsigned char>(trail))) continue;
    trails.push_back(static_cast<unsigned char>(trail));
    bytes.push_back(static_cast<char>(lead));
    bytes.push_back(static_cast<char>(trail));
  }
  // The whole row in one call gives one unit for each pair; should the
  // platform ever give another number, each pair is read on its own.
  std::vector<wchar_t> units(trails.size() + 1);
  const int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()),
                                    units.data(), static_cast<int>(units.size()));
  const bool whole_row = n == static_cast<int>(trails.size());
  for (std::size_t i = 0; i < trails.size(); ++i) {
    wchar_t unit[2] = {};
    if (whole_row) {
      unit[0] = units[i];
    } else if (MultiByteToWideChar(cp, 0, bytes.data() + 2 * i, 2, unit, 2) != 1) {
      unit[0] = static_cast<wchar_t>(unassigned);
    }
    const auto c = static_cast<char16_t>(unit[0]);
    t.pair[pair_slot(lead, trails[i])] = c == unassigned ? kQuestionMark : c;
  }
}

// What `bytes` read as by the rules above, through the tables.
template <typename Emit>
void walk(const DoubleByteTables& t, std::string_view bytes, Emit emit) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p != end) {
    const unsigned char b = *p++;
    if (!is_lead(b)) {
      emit(t.single[b]);
    } else if (p != end && is_trail(*p)) {
      emit(t.pair[pair_slot(b, *p++)]);
    } else {
      emit(kQuestionMark);
    }
  }
}

// The code of each unit, from one WideCharToMultiByte call over all of them
// that are not surrogates. WC_NO_BEST_FIT_CHARS: a character that the code
// page lacks becomes the default character, never a look-alike. The call
// writes one character for each unit, which the lead bytes tell apart; a code
// counts only when it reads back as the same unit, so that no default
// character and no one-way mapping passes for the character itself.
void read_codes(UINT cp, DoubleByteTables& t) {
  t.code.assign(0x10000, kNoCode);
  std::vector<wchar_t> units;
  for (std::uint32_t u = 0; u < 0x10000; ++u) {
    if (u < 0xD800 || u > 0xDFFF) units.push_back(static_cast<wchar_t>(u));
  }
  std::string bytes(units.size() * 2, '\0');
  const int n =
      WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, units.data(), static_cast<int>(units.size()),
                          bytes.data(), static_cast<int>(bytes.size()), "?", nullptr);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  std::size_t at = 0;
  for (const wchar_t w : units) {
    if (at >= bytes.size()) return;  // the platform wrote less than a character each
    const auto first = static_cast<unsigned char>(bytes[at]);
    std::uint16_t code = first;
    char16_t back = is_lead(first) ? kQuestionMark : t.single[first];
    if (is_lead(first) && at + 1 < bytes.size()) {
      const auto second = static_cast<unsigned char>(bytes[at + 1]);
      code = static_cast<std::uint16_t>(first << 8 | second);
      if (is_trail(second)) back = t.pair[pair_slot(first, second)];
      ++at;
    }
    ++at;
    if (back == static_cast<char16_t>(w)) t.code[static_cast<std::size_t>(w)] = code;
  }
}

std::unique_ptr<DoubleByteTables> read_tables(UINT cp) {
  auto t = std::make_unique<DoubleByteTables>();
  const char16_t unassigned = unicode_default_char(cp);
  for (int b = 0; b < 256; ++b) {
    if (is_lead(static_cast<unsigned char>(b))) continue;
    const char byte = static_cast<char>(b);
    wchar_t unit[2] = {};
    if (MultiByteToWideChar(cp, 0, &byte, 1, unit, 2) != 1)
      unit[0] = static_cast<wchar_t>(unassigned);
    const auto c = static_cast<char16_t>(unit[0]);
    t->single[static_cast<std::size_t>(b)] = (c == unassigned && byte != '?') ? kQuestionMark : c;
  }
  t->pair.assign(pair_slot(0xFE, 0xFF) + 1, kQuestionMark);
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    read_row(cp, static_cast<unsigned char>(lead), unassigned, *t);
  }
  read_codes(cp, *t);
  return t;
}

// Read once, on first use; shared by all threads, never written after.
const DoubleByteTables& tables(UINT cp) {
  static std::once_flag gbk_once, big5_once;
  static std::unique_ptr<DoubleByteTables> gbk, big5;
  if (cp == kBig5) {
    std::call_once(big5_once, [] { big5 = read_tables(kBig5); });
    return *big5;
  }
  std::call_once(gbk_once, [] { gbk = read_tables(kGbk); });
  return *gbk;
}

std::u16string decode_double_byte(UINT cp, std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  walk(tables(cp), bytes, [&](char16_t c) { out.push_back(c); });
  return out;
}

// Every character that the code page lacks counts alike: the invisible ones
// (U+200B, U+FEFF and the other default ignorables) are a '?' too, and with
// kStop they end the conversion like any other.
std::string encode_double_byte(UINT cp, std::u16string_view units, Unmappable unmappable) {
  const DoubleByteTables& t = tables(cp);
  std::string out;
  out.reserve(units.size() * 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    std::uint16_t code = kNoCode;
    if (is_lead_surrogate(u) && i + 1 < units.size() && is_trail_surrogate(units[i + 1])) {
      ++i;  // one character outside the BMP, which neither code page holds
    } else if (!is_lead_surrogate(u) && !is_trail_surrogate(u)) {
      code = t.code[u];
    }
    if (code == kNoCode) {
      if (unmappable == Unmappable::kStop) return {};
      if (unmappable == Unmappable::kQuestionMark) out.push_back('?');
    } else if (code > 0xFF) {
      out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
    } else {
      out.push_back(static_cast<char>(code));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// UTF-8.

void append_decoded(std::u16string& out, std::string_view run) {
  if (run.empty()) return;
  const std::size_t at = out.size();
  out.resize(at + run.size());  // never more units than bytes
  const int n = MultiByteToWideChar(CP_UTF8, 0, run.data(), static_cast<int>(run.size()),
                                    reinterpret_cast<wchar_t*>(out.data() + at),
                                    static_cast<int>(run.size()));
  out.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
}

// Runs of well-formed UTF-8 go to the platform whole; each maximal invalid
// subsequence between them is one U+FFFD.
std::u16string decode_utf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t size = utf8::sequence_length(bytes.substr(i), bad);
    if (size != 0) {
      i += size;
      continue;
    }
    append_decoded(out, bytes.substr(run, i - run));
    out.push_back(u'\uFFFD');
    i += bad;
    run = i;
  }
  append_decoded(out, bytes.substr(run));
  return out;
}

void append_encoded(std::string& out, std::u16string_view run) {
  if (run.empty()) return;
  const std::size_t at = out.size();
  out.resize(at + run.size() * 3);  // at most three bytes for each unit
  const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(run.data()),
                                    static_cast<int>(run.size()), out.data() + at,
                                    static_cast<int>(run.size() * 3), nullptr, nullptr);
  out.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
}

// Everything but an unpaired surrogate has its UTF-8 form; an unpaired
// surrogate is written as U+FFFD, the substitute character of UTF-8 (as
// WideCharToMultiByte itself does, and as the converters on Linux do).
std::string encode_utf8(std::u16string_view units, Unmappable unmappable) {
  std::string out;
  out.reserve(units.size() * 3);
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < units.size()) {
    const char16_t u = units[i];
    if (is_lead_surrogate(u) && i + 1 < units.size() && is_trail_surrogate(units[i + 1])) {
      i += 2;
      continue;
    }
    if (!is_lead_surrogate(u) && !is_trail_surrogate(u)) {
      ++i;
      continue;
    }
    if (unmappable == Unmappable::kStop) return {};
    append_encoded(out, units.substr(run, i - run));
    if (unmappable == Unmappable::kQuestionMark) out.append("\xEF\xBF\xBD");
    run = ++i;
  }
  append_encoded(out, units.substr(run));
  return out;
}

// ---------------------------------------------------------------------------
// Unicode properties.

// The characters that GetStringTypeW counts as nonspacing (C3_NONSPACING
// without C3_ALPHA) although they are not nonspacing marks (Mn): the
// enclosing marks (Me), some vowel signs that take space (Mc), and U+06DE, a
// symbol (So). Unicode 15.
bool is_nonspacing_only_to_windows(char32_t c) {
  static constexpr std::array<std::array<char32_t, 2>, 14> kRanges = {{
      {0x0488, 0x0489},
      {0x06DE, 0x06DE},
      {0x0CC0, 0x0CC0},
      {0x0CC7, 0x0CC8},
      {0x0CCA, 0x0CCB},
      {0x1929, 0x192B},
      {0x1ABE, 0x1ABE},
      {0x1B3B, 0x1B3B},
      {0x1B3D, 0x1B3D},
      {0x1B43, 0x1B43},
      {0x20DD, 0x20E0},
      {0x20E2, 0x20E4},
      {0x302E, 0x302F},
      {0xA670, 0xA672},
  }};
  for (const auto& r : kRanges) {
    if (c >= r[0] && c <= r[1]) return true;
  }
  return false;
}

// The UTF-16 form of a code point, empty for a surrogate or beyond U+10FFFF.
std::u16string utf16_of(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
  return {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10U)),
          static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FFU))};
}

// `units` in normalisation form `form`; empty where the platform refuses.
std::u16string normalized(NORM_FORM form, const std::u16string& units) {
  const auto* source = reinterpret_cast<const wchar_t*>(units.data());
  const int length = static_cast<int>(units.size());
  int size = NormalizeString(form, source, length, nullptr, 0);
  // The first answer is an estimate; a result that needs more asks again.
  for (int tries = 0; size > 0 && tries < 4; ++tries) {
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    const int n =
        NormalizeString(form, source, length, reinterpret_cast<wchar_t*>(out.data()), size);
    if (n > 0) {
      out.resize(static_cast<std::size_t>(n));
      return out;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    size = -n;
  }
  return {};
}

}  // namespace

std::u16string decode(std::int32_t code_page, std::string_view bytes) {
  if (bytes.empty()) return {};
  if (is_utf8(code_page)) return decode_utf8(bytes);
  return decode_double_byte(double_byte_page(code_page), bytes);
}

std::string encode(std::int32_t code_page, std::u16string_view units, Unmappable unmappable) {
  if (units.empty()) return {};
  if (is_utf8(code_page)) return encode_utf8(units, unmappable);
  return encode_double_byte(double_byte_page(code_page), units, unmappable);
}

std::string convert(std::int32_t to, std::int32_t from, std::string_view bytes) {
  return encode(to, decode(from, bytes));
}

// C3_NONSPACING alone is more than the nonspacing marks: Windows sets it for
// letters with a diacritic too (with C3_ALPHA), and for the few characters
// listed above. GetStringTypeW classifies UTF-16 units, so a character outside
// the BMP gets no answer from it and counts as no mark: none of those marks
// composes with anything into a character of 936 or 950, which is what the
// text library asks marks for.
bool is_nonspacing_mark(char32_t c) {
  if (c > 0xFFFF || is_nonspacing_only_to_windows(c)) return false;
  const auto unit = static_cast<wchar_t>(c);
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE3, &unit, 1, &type) != 0 && (type & C3_NONSPACING) != 0 &&
         (type & C3_ALPHA) == 0;
}

// Canonical composition of the pair alone is what NormalizationC makes of the
// two characters when it makes one character of them, under three conditions
// that keep anything else from taking part: each of the two is its own
// composed form (so that, say, the Ohm sign does not turn into omega first),
// the mark is its own decomposed form, and decomposing the two does not put
// the mark before a part of the base (ê and a dot below would otherwise make
// ệ, which is ẹ and a circumflex, not ê and a dot below).
char32_t compose_pair(char32_t base, char32_t mark) {
  const std::u16string a = utf16_of(base);
  const std::u16string b = utf16_of(mark);
  if (a.empty() || b.empty()) return 0;
  const std::u16string ab = a + b;
  if (normalized(NormalizationC, a) != a || normalized(NormalizationC, b) != b ||
      normalized(NormalizationD, b) != b ||
      normalized(NormalizationD, ab) != normalized(NormalizationD, a) + b) {
    return 0;
  }
  const std::u16string composed = normalized(NormalizationC, ab);
  if (composed.size() == 1 && !is_lead_surrogate(composed[0]) && !is_trail_surrogate(composed[0])) {
    return composed[0];
  }
  if (composed.size() == 2 && is_lead_surrogate(composed[0]) && is_trail_surrogate(composed[1])) {
    return 0x10000 + ((static_cast<char32_t>(composed[0]) - 0xD800) << 10U) +
           (static_cast<char32_t>(composed[1]) - 0xDC00);
  }
  return 0;
}

}  // namespace velmora::code_pages
