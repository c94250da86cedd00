// The web addresses the WinInet transfer works with: where to connect, and a
// redirect's Location resolved against the address that was asked for. Plain
// code, no WinInet: it gives the same answers on every platform.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

struct Origin {
  bool secure = false;
  std::string host;  // empty: not an address of the form below
  std::uint16_t port = 0;
};

// Splits "http://host:port/" or "https://host:port/" (the port may be left
// out: 80 or 443).
Origin parse_origin(const std::string& url);

// `location` resolved against `base` (an absolute http or https address) as
// the libcurl transfer resolves it: a relative path, "//host/x", "?q", "../"
// and absolute addresses; an empty one or "#f" names the base's folder; dot
// segments removed, the scheme in small letters, blanks and bytes from 0x80 up
// percent-encoded (a blank in the query as '+'). An address of another scheme
// ("ftp://...") comes back as it stands, one without "//" ("javascript:")
// as empty; empty as well when `base` is not an address.
std::string resolve_location(const std::string& base, const std::string& location);

}  // namespace velmora
