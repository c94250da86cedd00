/*
 * Builds blank and zero-filled values, takes byte prefixes, compares and joins byte strings, and
 * reads a wrapping millisecond counter. Joining sums the piece sizes first, so the string grows
 * only once.
 */
#include "core/text/values.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace velmora {

Text blank_text(std::int32_t n) {
  if (n < 1) return {};
  return Text(std::string(static_cast<std::size_t>(n), ' '));
}

Bytes blank_bytes(std::int32_t n) {
  if (n < 1) return {};
  // Bytes may hold zero bytes, unlike Text.
  return Bytes(std::string(static_cast<std::size_t>(n), '\0'));
}

Bytes bytes_left(const Bytes& bytes, std::int32_t n) {
  if (n <= 0) return {};
  return Bytes(bytes.view().substr(0, static_cast<std::size_t>(n)));
}

bool bytes_equal(const Bytes& a, const Bytes& b) { return a.view() == b.view(); }

Bytes concat_bytes(std::initializer_list<std::string_view> parts) {
  return Bytes(detail::join_pieces(parts));
}

std::string detail::join_pieces(std::initializer_list<std::string_view> pieces) {
  std::size_t total = 0;
  for (auto piece : pieces) total += piece.size();
  std::string joined;
  joined.reserve(total);
  for (auto piece : pieces) joined.append(piece);
  return joined;
}

std::int32_t uptime_ms() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
  // Going through 64 and then 32 unsigned bits keeps the low 32 bits, so 2^31 ms reads as -2^31
  // and 2^32 ms reads as 0. The point steady_clock counts from is left to the platform.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

}  // namespace velmora
