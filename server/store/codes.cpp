/*
 * Draws short-link codes from getrandom bytes by rejection sampling, and checks whether a text has
 * a code's length and alphabet.
 */
#include "server/store/codes.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace velmora::server {
namespace {

// getrandom may return fewer bytes than asked, so the loop continues from where it stopped; an
// interrupted call is retried and any other failure throws.
void fill_random(unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = getrandom(out + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system's random source failed");
    }
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace

// With 56 characters the limit is 256 - 32 = 224, so bytes 224 to 255 are dropped and each
// character keeps exactly four byte values; sixteen bytes usually yield the seven needed in a
// single fill.
std::string draw_code() {
  // Bytes at or above the largest multiple of the alphabet's size are drawn
  // again, so every character is equally likely.
  constexpr unsigned limit = 256U - 256U % kCodeAlphabet.size();
  std::string code;
  code.reserve(kCodeLength);
  std::array<unsigned char, 16> pool{};
  while (code.size() < kCodeLength) {
    fill_random(pool.data(), pool.size());
    for (const unsigned char byte : pool) {
      if (byte >= limit) continue;
      code.push_back(kCodeAlphabet[byte % kCodeAlphabet.size()]);
      if (code.size() == kCodeLength) break;
    }
  }
  return code;
}

bool is_code(std::string_view text) {
  if (text.size() != kCodeLength) return false;
  for (const char c : text) {
    if (kCodeAlphabet.find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace velmora::server
