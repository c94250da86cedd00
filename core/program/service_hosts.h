// Where the links go: the greeting-page host and the shortening service, fixed
// when the program is built.
#pragma once

#include <string_view>

#include "core/shortlink/short_link.h"
#include "core/text/text_types.h"

namespace velmora {

struct ServiceHosts {
  Text greeting_host;
  ShortenerEndpoint shortener;
};

// The hosts as the build gives them ("host" or "host:port").
ServiceHosts service_hosts(std::string_view greeting_host, std::string_view shortener_host);

}  // namespace velmora
