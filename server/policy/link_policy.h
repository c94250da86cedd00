// Which long links the service shortens: closed by default, only links to a
// greeting page of this service or of a host on the allow-list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

inline constexpr std::string_view kGreetingPath = "/qingrenjie/1314.asp";
inline constexpr std::string_view kShortenPath = "/index.php/url/shorten";
inline constexpr std::size_t kMaxLinkBytes = 2048;

// A parsed "http://host[:port]" or "https://host[:port]" base address.
struct BaseAddress {
  std::string scheme;     // "http" or "https"
  std::string authority;  // host[:port], host in lower case, default port left out
};

std::optional<BaseAddress> parse_base_address(std::string_view address);

struct LinkPolicy {
  // Authorities (host or host:port, lower case, default port left out).
  std::vector<std::string> allowed;
};

// The service's own public base address and the allow-list given at start
// (hosts, optionally with ":port").
LinkPolicy make_link_policy(const BaseAddress& own, const std::vector<std::string>& allow_list);

enum class LinkVerdict {
  kAccepted,
  kTooLong,       // over kMaxLinkBytes
  kControlBytes,  // a control byte or a blank
  kNotHttp,       // neither http:// nor https://, or no host
  kForeignHost,   // a host not allowed, or user information before the host
  kNotGreeting,   // an allowed host, but not the greeting page
};

LinkVerdict judge_link(const LinkPolicy& policy, std::string_view link);

}  // namespace velmora::server
