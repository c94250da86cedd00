/*
 * Decides whether a long link may be shortened: split_link separates scheme, authority and the
 * rest, normal_authority reduces the authority to one lower-case form, and judge_link looks that
 * form up in the list make_link_policy built with the same normalization, then checks the path.
 */
#include "server/policy/link_policy.h"

#include <algorithm>

#include "core/text/ascii.h"

namespace velmora::server {
namespace {

// The authority parsed once: a host (a name, or an IPv6 address in brackets)
// and at most one port of at most five digits; in lower case, with the
// scheme's default port left out. Nothing when it is not of that form.
std::optional<std::string> normal_authority(std::string_view scheme, std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    // close == 1 is "[]", an empty IPv6 host.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::nullopt;
    // The host keeps its brackets; an empty port after ":" is dropped like a default one.
    if (!after.empty()) port = after.substr(1);
    for (const char c : host.substr(1, host.size() - 2)) {
      if (ascii::hex_digit_value(c) < 0 && c != ':' && c != '.') {
        return std::nullopt;
      }
    }
  } else {
    // Without brackets the first ":" splits, so "a:b:80" gets port "b:80" and fails the digit test
    // below.
    const auto colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (host.empty() || host.find_first_of("[]@") != std::string_view::npos) return std::nullopt;
  }
  // At most five digits are allowed first, so stoul cannot overflow; "65536" still fails the range
  // test.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
      (!port.empty() && std::stoul(std::string(port)) > 65535)) {
    return std::nullopt;
  }
  std::string out = ascii::lowered(host);
  // Example: for https, "Love.Example:443" gives "love.example" and "Love.Example:8080" gives
  // "love.example:8080".
  const std::string_view default_port = scheme == "https" ? "443" : "80";
  if (!port.empty() && port != default_port) {
    out += ':';
    out += port;
  }
  return out;
}

struct SplitLink {
  std::string scheme;
  std::string_view authority;
  std::string_view rest;  // from the path on
};

std::optional<SplitLink> split_link(std::string_view link) {
  SplitLink split;
  if (ascii::starts_with_ignoring_case(link, "http://")) {
    split.scheme = "http";
    link.remove_prefix(7);
  } else if (ascii::starts_with_ignoring_case(link, "https://")) {
    split.scheme = "https";
    link.remove_prefix(8);
  } else {
    return std::nullopt;
  }
  const auto end = link.find_first_of("/?#");
  split.authority = link.substr(0, end);
  split.rest = end == std::string_view::npos ? std::string_view{} : link.substr(end);
  if (split.authority.empty()) return std::nullopt;
  return split;
}

}  // namespace

std::optional<BaseAddress> parse_base_address(std::string_view address) {
  if (address.ends_with('/')) address.remove_suffix(1);
  const auto split = split_link(address);
  if (!split || !split->rest.empty()) return std::nullopt;
  auto authority = normal_authority(split->scheme, split->authority);
  if (!authority) return std::nullopt;
  return BaseAddress{split->scheme, std::move(*authority)};
}

LinkPolicy make_link_policy(const BaseAddress& own, const std::vector<std::string>& allow_list) {
  LinkPolicy policy;
  policy.allowed.push_back(own.authority);
  // The own authority comes first; an allow-list entry that is not a valid authority is skipped
  // without an error.
  for (const auto& host : allow_list) {
    // As a link names it: the host, and a port only where it is not 80.
    if (auto authority = normal_authority("http", host)) policy.allowed.push_back(*authority);
  }
  return policy;
}

LinkVerdict judge_link(const LinkPolicy& policy, std::string_view link) {
  if (link.size() > kMaxLinkBytes) return LinkVerdict::kTooLong;
  for (const char c : link) {
    const auto b = static_cast<unsigned char>(c);
    // Any byte up to 0x20 (blank, tab, CR, LF) or 0x7F refuses the link; bytes from 0x80 up pass.
    if (b <= 0x20 || b == 0x7F) return LinkVerdict::kControlBytes;
  }
  const auto split = split_link(link);
  if (!split) return LinkVerdict::kNotHttp;
  // "@" is tested before normalization, so user information yields kForeignHost rather than
  // kNotHttp.
  if (split->authority.find('@') != std::string_view::npos) return LinkVerdict::kForeignHost;
  const auto authority = normal_authority(split->scheme, split->authority);
  if (!authority) return LinkVerdict::kNotHttp;
  if (std::find(policy.allowed.begin(), policy.allowed.end(), *authority) == policy.allowed.end()) {
    return LinkVerdict::kForeignHost;
  }
  // Only the path is compared, exactly and case-sensitively; the query and fragment are ignored.
  const std::string_view path = split->rest.substr(0, split->rest.find_first_of("?#"));
  if (path != kGreetingPath) return LinkVerdict::kNotGreeting;
  return LinkVerdict::kAccepted;
}

}  // namespace velmora::server
