// The HTTP library table carried out over libcurl. The program loads it from
// its module; tests and benchmarks may link it in and hand it to use_http_port.
#pragma once

#include "http/http_port.h"

namespace velmora {

const HttpPort& curl_port();

}  // namespace velmora
