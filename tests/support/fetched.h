// Test helper: one request through http_fetch, with everything it gives back.
#pragma once

#include <string>

#include "core/http/fetch.h"
#include "core/text/text_types.h"

namespace velmora::testing {

struct Fetched {
  Bytes body;
  Text headers;  // the raw header text of the final response
  Text cookies;  // the collected cookie text
};

inline Fetched fetch(const std::string& address, FetchOptions options = {}) {
  Fetched f;
  Text a(address);
  options.response_headers = &f.headers;
  options.response_cookies = &f.cookies;
  f.body = http_fetch(a, options);
  return f;
}

}  // namespace velmora::testing
