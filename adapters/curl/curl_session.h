// Process-wide libcurl state: global initialisation and the shared cookie store.
#pragma once

#include <curl/curl.h>

namespace velmora {

// Initialises libcurl once; call before the first transfer (from any thread).
void ensure_curl_initialised();

// The process-wide cookie store: cookies kept under the site that set them.
// Each transfer works on a copy of it and puts back what a response changed
// (see curl_port.cpp). Locked for use from several threads.
CURLSH* shared_cookie_store();

}  // namespace velmora
