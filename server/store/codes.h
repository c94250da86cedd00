// Short-link codes: seven characters from an alphabet without look-alikes,
// drawn from the system's secure random source.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::server {

// No 0/O/o and no 1/l/I.
inline constexpr std::string_view kCodeAlphabet =
    "23456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz";
inline constexpr std::size_t kCodeLength = 7;

// A fresh code, uniformly drawn (getrandom); never sequential.
std::string draw_code();

// True when the text has the length and alphabet of a code.
bool is_code(std::string_view text);

}  // namespace velmora::server
