// The boundary between the transfer and the HTTP library that carries it: one
// request as it goes on the wire and what came back. One adapter implements it
// for the build: libcurl (in a module of its own, loaded on the first request,
// so that the program does not load it and what it pulls in at start-up), or
// WinInet.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// A header block longer than this fails the transfer.
inline constexpr std::size_t kMaxResponseHeaderBytes = 64U * 1024U;

struct WireRequest {
  std::string url;      // "http://host:port/" or "https://host:port/": where to connect
  std::string target;   // the request target as it stands in the request line
  std::string agent;    // User-Agent
  std::string headers;  // the composed header lines, each ended by CR LF
  std::string proxy;    // "host:port" of an HTTP proxy; empty: a direct connection
  bool post = false;    // POST with `body`; otherwise GET
  std::string_view body;
  bool send_stored_cookies = false;  // the process-wide store's cookies go with it
  std::size_t max_body = 0;          // a longer body fails the transfer
};

struct WireReply {
  bool failed = true;  // no complete response: nothing of it may be used
  long status = 0;
  std::string headers;         // the final response's status line and header lines
  std::string body;            // all that arrived (a body cut short by the server counts)
  std::string cookie_changes;  // what the response changes in the cookie store, for store_cookies
};

// The entry points of the library, as one table.
struct HttpPort {
  // Sets the library up; called once, before the first transfer.
  void (*prepare)();
  // Carries out one request. Setting `stop` ends it within a fraction of a
  // second, whatever it is doing (name lookup included), as a failure.
  void (*perform)(const WireRequest& request, WireReply& reply, const std::atomic<bool>& stop);
  // `location` resolved against `base`, normalised; empty when it cannot be.
  std::string (*resolve)(const std::string& base, const std::string& location);
  // Puts a reply's cookie changes into the process-wide store.
  void (*store_cookies)(const std::string& cookie_changes);
};

// The adapter's table, not yet prepared; null when the library cannot be had
// (its module cannot be loaded). Called once, from http_port.
const HttpPort* platform_http_port();

// The library in use: the one given to use_http_port, or else the adapter's,
// found and prepared on the first call (from any thread). Null when there is
// none; every request then fails.
const HttpPort* http_port();

// Makes every later request use `port` (prepared here) in place of the
// adapter's: for programs that link a library in.
void use_http_port(const HttpPort& port);

}  // namespace velmora
