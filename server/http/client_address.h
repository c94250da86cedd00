// Who a request comes from. Behind a reverse proxy every peer is the proxy:
// from a proxy named with --trusted-proxy the client is the rightmost address
// of X-Forwarded-For that is not itself a trusted proxy; from any other peer
// the header is ignored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

// An address with its prefix length: "192.0.2.0/24", "2001:db8::/32", or a
// single address ("::1" is "::1/128"). IPv4-mapped IPv6 addresses are IPv4.
struct IpNetwork {
  std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four
  bool v4 = true;
  int prefix = 32;
};

std::optional<IpNetwork> parse_network(std::string_view text);

// An address alone (no prefix), in its canonical text form; nothing when the
// text is not an IPv4 or IPv6 address.
std::optional<std::string> canonical_address(std::string_view text);

class TrustedProxies {
 public:
  // Adds "ADDRESS[/PREFIX][,ADDRESS[/PREFIX]...]"; false (and nothing added)
  // when an item is not an address or a prefix is out of range.
  bool add(std::string_view list);
  bool trusts(std::string_view address) const;
  bool empty() const { return networks_.empty(); }

 private:
  std::vector<IpNetwork> networks_;
};

struct ClientAddress {
  std::string address;     // canonical text
  bool via_proxy = false;  // told by a trusted proxy's X-Forwarded-For
};

ClientAddress client_address(std::string_view peer, std::string_view forwarded_for,
                             const TrustedProxies& proxies);

// What a client's limits are counted by: an IPv4 address, or an IPv6
// client's /64 (one subscriber's network).
std::string limit_key(std::string_view address);

// True for 127.0.0.0/8, ::1 and IPv4-mapped 127.x addresses, as text.
bool is_loopback(std::string_view address);

}  // namespace velmora::server
