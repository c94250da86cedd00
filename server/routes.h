// What the service answers to one request: a plain function of the request,
// the store and the rate limiter, testable without a socket.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/link_policy.h"
#include "server/link_store.h"
#include "server/rate_limiter.h"

namespace velmora::server {

inline constexpr std::size_t kMaxBodyBytes = 8 * 1024;

struct Request {
  std::string_view method;
  std::string_view target;
  std::string_view content_type;
  std::string_view if_none_match;
  std::string_view body;
  std::string_view client;  // the peer's address, for the rate limiter
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
  std::string body;

  void set(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
  std::string_view header(std::string_view name) const;
};

struct RouteSettings {
  BaseAddress public_base;  // short links are "scheme://authority/CODE"
  LinkPolicy policy;
};

class Routes {
 public:
  Routes(RouteSettings settings, LinkStore& store, RateLimiter& limiter);

  // HEAD is answered as GET; the caller leaves the body out.
  Response respond(const Request& request) const;

  const RouteSettings& settings() const { return settings_; }

 private:
  Response greeting(const Request& request, std::string_view query) const;
  Response shorten(const Request& request) const;
  Response redirect(std::string_view code) const;
  Response health() const;

  RouteSettings settings_;
  LinkStore& store_;
  RateLimiter& limiter_;
};

// A friendly HTML page for the status, with the headers every page carries.
Response page_response(int status, std::string body);
Response message_response(int status);

// True when the If-None-Match header names this entity tag (or "*").
bool etag_matches(std::string_view if_none_match, std::string_view etag);

// A strong entity tag of the bytes.
std::string entity_tag(std::string_view bytes);

}  // namespace velmora::server
