#include "core/text/scan.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velmora::scan {
namespace {

char fold_byte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

// Whether `at` starts a character when the text is read from `boundary`, a
// position known to start one. After any byte below 0x80 the next position
// is a boundary (the byte was a character or the second byte of one), so `at`
// is one exactly when the run of bytes of 0x80 or above right before it, back
// to such a byte or to `boundary`, has even length.
bool starts_character(std::string_view text, std::size_t boundary, std::size_t at) {
  std::size_t k = at;
  while (k > boundary && is_lead(text[k - 1])) --k;
  return (at - k) % 2 == 0;
}

// Exact search: the byte search finds candidates; a candidate counts only on a
// character boundary. The known boundary only moves forward, so every byte is
// looked at a bounded number of times.
std::size_t find_exact(std::string_view text, std::string_view sought, std::size_t from) {
  std::size_t boundary = from;
  std::size_t pos = from;
  while (true) {
    const std::size_t hit = text.find(sought, pos);
    if (hit == std::string_view::npos) return hit;
    if (starts_character(text, boundary, hit)) return hit;
    boundary = hit + 1;  // hit is a second byte, so the next one starts a character
    pos = hit + 1;
  }
}

// Search ignoring letter case. A match compares single-byte characters with
// 'A'-'Z' folded and double-byte characters exactly, second bytes included.
//
// Where the text matches, it is read in the same characters as `sought` read
// from its own start (a byte of 0x80 or above only matches itself), so the
// second bytes are at the same places in both. The text is therefore folded
// whole, a block at a time, every byte 'A'-'Z' made lower case, and the folded
// `sought` is searched in it with the byte search. A hit is a match when it
// starts a character and the second bytes of `sought` that are letters equal
// the text's bytes exactly.
constexpr std::size_t kFoldBlock = 16 * 1024;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t find_folded(std::string_view text, std::string_view sought, std::size_t from) {
  std::string key(sought.size(), '\0');
  std::transform(sought.begin(), sought.end(), key.begin(), fold_byte);
  std::vector<std::size_t> exact_places;
  for (std::size_t j = 0; j < sought.size(); j += char_width(sought[j])) {
    if (is_lead(sought[j]) && j + 1 < sought.size() && is_letter(sought[j + 1])) {
      exact_places.push_back(j + 1);
    }
  }
  const auto matches_exactly_at = [&](std::size_t at) {
    return std::all_of(exact_places.begin(), exact_places.end(),
                       [&](std::size_t j) { return text[at + j] == sought[j]; });
  };

  // Each block is folded with the bytes that a match beginning in it can
  // reach; a hit that begins past the block is left to the next one.
  const std::size_t block = std::max(kFoldBlock, sought.size());
  std::string folded(std::min(text.size() - from, block + sought.size() - 1), '\0');
  std::size_t boundary = from;
  for (std::size_t block_start = from; block_start + sought.size() <= text.size();
       block_start += block) {
    const std::size_t length = std::min(text.size() - block_start, block + sought.size() - 1);
    std::transform(text.begin() + static_cast<std::ptrdiff_t>(block_start),
                   text.begin() + static_cast<std::ptrdiff_t>(block_start + length), folded.begin(),
                   fold_byte);
    const std::string_view view(folded.data(), length);
    for (std::size_t pos = 0;;) {
      const std::size_t hit = view.find(key, pos);
      if (hit == std::string_view::npos || hit >= block) break;
      const std::size_t at = block_start + hit;
      if (starts_character(text, boundary, at)) {
        if (matches_exactly_at(at)) return at;
        boundary = at;
      } else {
        boundary = at + 1;  // at is a second byte, so the next one starts a character
      }
      pos = hit + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t find_from(std::string_view text, std::string_view sought, std::size_t from, bool fold) {
  if (from >= text.size() || sought.size() > text.size() - from) return std::string_view::npos;
  return fold ? find_folded(text, sought, from) : find_exact(text, sought, from);
}

}  // namespace velmora::scan
