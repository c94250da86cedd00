// The HTTP library table carried out over libcurl. The program loads it from
// its module; tests and benchmarks may link it in and hand it to use_http_port.
#pragma once

#include "ports/http_transfer.h"

namespace velmora {

const HttpPort& curl_port();

// The module and the name of the entry point that gives its table:
// extern "C" const HttpPort* velmora_http_port();
inline constexpr const char* kHttpModuleName = "velmora-http-curl.so";
inline constexpr const char* kHttpPortEntry = "velmora_http_port";

}  // namespace velmora
