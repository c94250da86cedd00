/*
 * Gives the monotonic clock's milliseconds since its epoch, cut to 32 bits.
 */
#include "core/text/clock.h"

#include <chrono>

namespace velmora {

std::int32_t uptime_ms() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
  // Keeps only the low 32 bits, so 2^31 ms reads as -2^31.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

}  // namespace velmora
