// One HTTP request carried out, on the worker thread.
#pragma once

#include <atomic>
#include <cstddef>

#include "core/http/exchange.h"

namespace velmora {

// A response body larger than this fails the transfer (the body comes back
// empty) instead of growing without bound.
inline constexpr std::size_t kMaxResponseBodyBytes = 64U * 1024U * 1024U;

// Redirects followed for one request at the most; a longer chain fails.
inline constexpr int kMaxRedirects = 20;

// Performs the request that `exchange` describes and writes the results back
// into it: the body into `address`, the collected cookies into `method`, the
// raw header text of the final response into `cookies`. A transfer that cannot
// be opened or sent, or that gets no complete response, comes back with all
// three empty. Setting `stop` (with stop_transfer) aborts a transfer in
// progress within about a second, whatever it is doing.
void http_transfer(HttpExchange& exchange, const std::atomic<bool>& stop,
                   std::size_t max_body = kMaxResponseBodyBytes);

// Sets `stop`. Once it returns, nothing of that transfer reaches the
// process-wide cookie store any more.
void stop_transfer(std::atomic<bool>& stop);

}  // namespace velmora
