// Slow, plain forms of the text routines, written from their contracts and
// sharing no code with them, for the fuzz targets to compare against. Each is
// the most direct reading of the rule: every candidate position is tried, every
// byte is looked at on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::fuzz {

inline constexpr std::size_t kNone = std::string_view::npos;

inline bool is_lead_byte(char c) { return static_cast<unsigned char>(c) >= 0x80; }
inline std::size_t width_at(std::string_view t, std::size_t i) {
  return (is_lead_byte(t[i]) && i + 1 < t.size()) ? 2 : 1;
}
inline char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

// Whether `sought` stands at byte i of `t`. With `fold`, the bytes of the
// single-byte characters of `t` (counted from i) match in either letter case;
// both bytes of a double-byte character must be equal.
inline bool matches_at(std::string_view t, std::string_view sought, std::size_t i, bool fold) {
  if (i > t.size() || sought.size() > t.size() - i) return false;
  bool second_byte = false;
  for (std::size_t j = 0; j < sought.size(); ++j) {
    const char a = t[i + j];
    const char b = sought[j];
    const bool single = !second_byte && !is_lead_byte(a);
    if (fold && single ? folded(a) != folded(b) : a != b) return false;
    second_byte = !second_byte && is_lead_byte(a);
  }
  return true;
}

// The first character boundary (counted from `from`) at which `sought` stands.
inline std::size_t find_from(std::string_view t, std::string_view sought, std::size_t from,
                             bool fold) {
  for (std::size_t i = from; i < t.size(); i += width_at(t, i)) {
    if (matches_at(t, sought, i, fold)) return i;
  }
  return kNone;
}

inline std::size_t first_byte(std::optional<std::int32_t> start) {
  return (start.has_value() && *start > 1) ? static_cast<std::size_t>(*start) - 1 : 0;
}

// find_text: a position from 1, or -1.
inline std::int64_t find_text(std::string_view t, std::string_view sought,
                              std::optional<std::int32_t> start, bool ignore_case) {
  const std::size_t from = first_byte(start);
  if (from >= t.size()) return -1;
  if (sought.empty()) return 1;
  const std::size_t at = find_from(t, sought, from, ignore_case);
  return at == kNone ? -1 : static_cast<std::int64_t>(at) + 1;
}

// replace_subtext: the scan goes character by character from start; where
// `sought` stands, the replacement is written and the match skipped.
inline std::string replace_subtext(std::string_view t, std::string_view sought,
                                   std::string_view replacement, std::optional<std::int32_t> start,
                                   std::optional<std::int32_t> count, bool case_sensitive) {
  const std::size_t from = first_byte(start);
  const bool limited = count.has_value() && *count >= 0;
  if (t.empty() || sought.empty() || from >= t.size() || (limited && *count == 0)) {
    return std::string(t);
  }
  std::string out(t.substr(0, from));
  std::int64_t made = 0;
  std::size_t i = from;
  while (i < t.size()) {
    if ((!limited || made < *count) && matches_at(t, sought, i, !case_sensitive)) {
      out += replacement;
      i += sought.size();
      ++made;
    } else {
      const std::size_t w = width_at(t, i);
      out += t.substr(i, w);
      i += w;
    }
  }
  return out;
}

// "#引号" in a marker stands for a double quote.
inline std::string with_quotes(std::string_view marker) {
  static constexpr std::string_view quote_marker = "#\xD2\xFD\xBA\xC5";
  return replace_subtext(marker, quote_marker, "\"", 1, -1, true);
}

// text_between: the left marker is sought from start, the right one from start
// again, counted within what follows the left marker.
inline std::string text_between(std::string_view t, std::string_view left, std::string_view right,
                                std::optional<std::int32_t> start, bool case_sensitive) {
  const std::string l = with_quotes(left);
  const std::string r = with_quotes(right);
  const std::int64_t p = find_text(t, l, start, !case_sensitive);
  if (p == -1) return {};
  const std::string_view rest = t.substr(static_cast<std::size_t>(p) - 1 + l.size());
  const std::int64_t q = find_text(rest, r, start, !case_sensitive);
  if (q == -1) return {};
  return std::string(rest.substr(0, static_cast<std::size_t>(q) - 1));
}

// text_before: everything before the first separator at or after start.
inline std::string text_before(std::string_view t, std::string_view separator,
                               std::optional<std::int32_t> start, bool ignore_case) {
  const std::int64_t p = find_text(t, separator, start, ignore_case);
  return p == -1 ? std::string() : std::string(t.substr(0, static_cast<std::size_t>(p) - 1));
}

// 'A'-'Z' to 'a'-'z' in single-byte characters.
inline std::string lower(std::string_view t) {
  std::string out(t);
  for (std::size_t i = 0; i < out.size(); i += width_at(out, i)) out[i] = folded(out[i]);
  return out;
}

}  // namespace velmora::fuzz
