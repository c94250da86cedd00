/*
 * Parses IPv4 and IPv6 text with inet_pton into IpNetwork, folding IPv4-mapped IPv6 into IPv4, and
 * prints it back with inet_ntop to get the canonical form. Trusted proxies are a list of such
 * networks matched by prefix, and client_address uses them to walk X-Forwarded-For from the right.
 * Dotted IPv4 that is already canonical skips the parse-and-print round trip. limit_key and
 * is_loopback work on the resulting text.
 */
#include "server/http/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace velmora::server {
namespace {

// Only spaces and tabs are trimmed, such as those around the commas of a list or a header.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// True for an IPv4 address in the form text_of gives it (four decimal numbers
// up to 255, no leading zeros): it stands for itself, with no parsing and
// printing again. Clients are mostly such addresses.
bool canonical_ipv4(std::string_view text) {
  int parts = 0;
  while (true) {
    std::size_t digits = 0;
    unsigned value = 0;
    // At most four digits are read, so value stays below 10000; a fourth digit, as in "0001", then
    // fails the check below.
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[0] == '0')) return false;
    text.remove_prefix(digits);
    if (++parts == 4) return text.empty();
    if (text.empty() || text.front() != '.') return false;
    text.remove_prefix(1);
  }
}

// The first twelve bytes of an IPv4-mapped IPv6 address (::ffff:0:0/96).
constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

std::optional<IpNetwork> parse_address(std::string_view text) {
  // A bracketed form such as "[::1]" is read without its brackets.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  // Allows up to 45 characters, the longest text form of IPv6 (with an embedded IPv4 part); the
  // extra byte in buffer holds the terminating NUL that inet_pton needs.
  if (text.empty() || text.size() > 45) return std::nullopt;
  char buffer[46];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  IpNetwork parsed;
  if (inet_pton(AF_INET, buffer, parsed.bytes.data()) == 1) return parsed;
  if (inet_pton(AF_INET6, buffer, parsed.bytes.data()) != 1) return std::nullopt;
  if (std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), parsed.bytes.begin())) {
    std::memmove(parsed.bytes.data(), parsed.bytes.data() + 12, 4);
    std::fill(parsed.bytes.begin() + 4, parsed.bytes.end(), 0);
    return parsed;
  }
  parsed.v4 = false;
  parsed.prefix = 128;
  return parsed;
}

std::string text_of(const IpNetwork& address) {
  char buffer[INET6_ADDRSTRLEN] = {};
  inet_ntop(address.v4 ? AF_INET : AF_INET6, address.bytes.data(), buffer, sizeof buffer);
  return buffer;
}

// Whole bytes are compared first, then the leftover bits under a mask: prefix 20 compares bytes 0
// and 1, then byte 2 under 0xF0. Prefix 0 matches every address of the same family.
bool contains(const IpNetwork& network, const IpNetwork& address) {
  if (network.v4 != address.v4) return false;
  const int whole = network.prefix / 8;
  if (!std::equal(network.bytes.begin(), network.bytes.begin() + whole, address.bytes.begin())) {
    return false;
  }
  const int rest = network.prefix % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  const auto index = static_cast<std::size_t>(whole);
  return (network.bytes[index] & mask) == (address.bytes[index] & mask);
}

}  // namespace

std::optional<IpNetwork> parse_network(std::string_view text) {
  text = trimmed(text);
  const auto slash = text.find('/');
  auto network = parse_address(text.substr(0, slash));
  if (!network) return std::nullopt;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    int prefix = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
    if (error != std::errc() || end != digits.data() + digits.size() || prefix < 0 ||
        prefix > (network->v4 ? 32 : 128)) {
      return std::nullopt;
    }
    network->prefix = prefix;
  }
  return network;
}

std::optional<std::string> canonical_address(std::string_view text) {
  // The fast path returns the text untouched; text with spaces around it fails that path and is
  // trimmed for the full parse.
  if (canonical_ipv4(text)) return std::string(text);
  const auto address = parse_address(trimmed(text));
  if (!address) return std::nullopt;
  return text_of(*address);
}

// Items are gathered in added first, so one bad item, including the empty one after a trailing
// comma, leaves networks_ unchanged.
bool TrustedProxies::add(std::string_view list) {
  std::vector<IpNetwork> added;
  while (true) {
    const auto comma = list.find(',');
    const auto network = parse_network(list.substr(0, comma));
    if (!network) return false;
    added.push_back(*network);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  networks_.insert(networks_.end(), added.begin(), added.end());
  return true;
}

bool TrustedProxies::trusts(std::string_view address) const {
  const auto parsed = parse_address(address);
  return parsed && std::any_of(networks_.begin(), networks_.end(), [&](const IpNetwork& network) {
           return contains(network, *parsed);
         });
}

ClientAddress client_address(std::string_view peer, std::string_view forwarded_for,
                             const TrustedProxies& proxies) {
  // A peer that is not an address keeps its raw text.
  ClientAddress client{canonical_address(peer).value_or(std::string(peer)), false};
  if (forwarded_for.empty() || !proxies.trusts(client.address)) return client;
  client.via_proxy = true;
  // From the right: the hops the trusted proxies added, then the first one no
  // trusted proxy stands for. What the client wrote further left is not read.
  std::optional<std::string> leftmost_trusted;
  while (!forwarded_for.empty()) {
    const auto comma = forwarded_for.rfind(',');
    const std::string_view item =
        forwarded_for.substr(comma == std::string_view::npos ? 0 : comma + 1);
    const auto address = canonical_address(item);
    if (!address) break;  // not an address: the proxy itself stays the client
    if (!proxies.trusts(*address)) return {*address, true};
    leftmost_trusted = address;
    if (comma == std::string_view::npos) break;
    // Drops the comma and the item just read.
    forwarded_for.remove_suffix(forwarded_for.size() - comma);
  }
  // Every hop read is trusted (a client on the proxy's own machine): the
  // leftmost of them; none readable: the proxy.
  if (leftmost_trusted) client.address = *leftmost_trusted;
  return client;
}

// Unparsable text is its own key. IPv6 keeps its first eight bytes, so "2001:db8:1:2:3::4" gives
// "2001:db8:1:2::/64".
std::string limit_key(std::string_view address) {
  if (canonical_ipv4(address)) return std::string(address);
  auto parsed = parse_address(address);
  if (!parsed) return std::string(address);
  if (parsed->v4) return text_of(*parsed);
  std::fill(parsed->bytes.begin() + 8, parsed->bytes.end(), 0);
  return text_of(*parsed) + "/64";
}

bool is_loopback(std::string_view address) {
  if (address == "::1") return true;
  if (address.starts_with("::ffff:")) address.remove_prefix(7);
  return address.starts_with("127.");
}

}  // namespace velmora::server
