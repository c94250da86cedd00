#include "server/policy/link_policy.h"

#include <algorithm>
#include <cctype>

namespace velmora::server {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

// Lower case, and the scheme's default port left out.
std::string normal_authority(std::string_view scheme, std::string_view authority) {
  std::string out = lower(authority);
  const std::string default_port = scheme == "https" ? ":443" : ":80";
  if (out.size() > default_port.size() && out.ends_with(default_port) &&
      out.find(']', out.size() - default_port.size()) == std::string::npos) {
    out.resize(out.size() - default_port.size());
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
  if (starts_with_ignoring_case(link, "http://")) {
    split.scheme = "http";
    link.remove_prefix(7);
  } else if (starts_with_ignoring_case(link, "https://")) {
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
  if (!split || !split->rest.empty() || split->authority.find('@') != std::string_view::npos) {
    return std::nullopt;
  }
  return BaseAddress{split->scheme, normal_authority(split->scheme, split->authority)};
}

LinkPolicy make_link_policy(const BaseAddress& own, const std::vector<std::string>& allow_list) {
  LinkPolicy policy;
  policy.allowed.push_back(own.authority);
  for (const auto& host : allow_list) {
    if (!host.empty()) policy.allowed.push_back(lower(host));
  }
  return policy;
}

LinkVerdict judge_link(const LinkPolicy& policy, std::string_view link) {
  if (link.size() > kMaxLinkBytes) return LinkVerdict::kTooLong;
  for (const char c : link) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return LinkVerdict::kControlBytes;
  }
  const auto split = split_link(link);
  if (!split) return LinkVerdict::kNotHttp;
  if (split->authority.find('@') != std::string_view::npos) return LinkVerdict::kForeignHost;
  const std::string authority = normal_authority(split->scheme, split->authority);
  if (std::find(policy.allowed.begin(), policy.allowed.end(), authority) == policy.allowed.end()) {
    return LinkVerdict::kForeignHost;
  }
  const std::string_view path = split->rest.substr(0, split->rest.find_first_of("?#"));
  if (path != kGreetingPath) return LinkVerdict::kNotGreeting;
  return LinkVerdict::kAccepted;
}

}  // namespace velmora::server
