/*
 * Splits an address into scheme, host, port text and path views once per call, and each public
 * function then reads the one piece it needs. The views point into the caller's text and live only
 * for that call. Nothing is checked, so any bytes between the scheme and the first "/" form the
 * host and port.
 */
#include "core/text/web/address.h"

#include <string_view>

#include "core/text/ascii.h"
#include "core/text/numbers.h"
#include "core/text/search/search.h"

namespace velmora {
namespace {

struct Pieces {
  bool has_scheme = false;
  std::string_view host;       // as written
  std::string_view port_text;  // empty when the address names no port
  std::string_view path;       // empty when there is no "/" after the host
  bool secure = false;
};

Pieces split(std::string_view address) {
  Pieces pieces;
  std::size_t scheme = 0;
  if (ascii::starts_with_ignoring_case(address, "https://")) {
    scheme = 8;
    pieces.secure = true;
  } else if (ascii::starts_with_ignoring_case(address, "http://")) {
    scheme = 7;
  }
  pieces.has_scheme = scheme != 0;
  // Without a scheme the whole address is authority and path: "Ex.com:8080/a" gives host "Ex.com",
  // port text "8080" and path "/a".
  const std::string_view rest = address.substr(scheme);
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) pieces.path = rest.substr(slash);
  // The host ends at the first ':' before the first '/', so a ':' inside the path never makes a
  // port.
  const std::size_t colon = authority.find(':');
  pieces.host = authority.substr(0, colon);
  if (colon != std::string_view::npos) pieces.port_text = authority.substr(colon + 1);
  return pieces;
}

}  // namespace

// Only 'A'-'Z' are lowered; the host's other bytes stay as written.
Text url_host(const Text& address) { return to_lower(Text(split(address.view()).host)); }

Text url_path(const Text& address) {
  const Pieces pieces = split(address.view());
  return pieces.path.empty() ? Text("/") : Text(pieces.path);
}

std::int32_t url_port(const Text& address) {
  const Pieces pieces = split(address.view());
  // An empty port, as in "host:/x", gets the default just as a missing one does.
  if (pieces.port_text.empty()) return pieces.secure ? 443 : 80;
  return truncate_to_integer(to_number(Text(pieces.port_text)));
}

bool is_secure_address(const Text& address) { return split(address.view()).secure; }

bool has_web_scheme(const Text& address) { return split(address.view()).has_scheme; }

}  // namespace velmora
