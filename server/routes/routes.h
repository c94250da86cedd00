// What the service answers to one request: a plain function of the request,
// the store and the rate limiter, testable without a socket. Which handler
// answers which path is the route table's (route_table.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/cards/card_cache.h"
#include "server/policy/link_policy.h"
#include "server/policy/rate_limiter.h"
#include "server/routes/metrics.h"
#include "server/routes/responses.h"
#include "server/routes/route_table.h"
#include "server/store/link_store.h"

namespace velmora::server {

inline constexpr std::size_t kMaxBodyBytes = 8 * 1024;

struct RouteSettings {
  BaseAddress public_base;  // short links are "scheme://authority/CODE"
  LinkPolicy policy;
  // /metrics gives this text to the clients metrics_access lets in, and 404 to
  // others; without it, /metrics is 404 to everyone.
  std::function<std::string()> metrics_text = {};
  MetricsAccess metrics_access = MetricsAccess::kLoopback;
  // Look-ups of codes that do not exist, per minute and client, before 429.
  double guess_limit = 60;
  // The preview cards drawn; a cache of its own when none is given.
  std::shared_ptr<CardCache> cards = {};
};

class Routes {
 public:
  Routes(RouteSettings settings, LinkStore& store, RateLimiter& limiter);

  // HEAD is answered as GET; the caller leaves the body out.
  Response respond(const Request& request) const;

  // The answer when it can be made without waiting: a refusal (404, 405), an
  // answer made on the loop, or what its route finds in memory; nothing when
  // the route's worker must make it (with respond).
  std::optional<Response> respond_at_once(const Request& request) const;

  const RouteSettings& settings() const { return settings_; }

  // The handlers of the route table.
  Response greeting(const Request& request, std::string_view query) const;
  Response shorten(const Request& request, std::string_view query) const;
  Response redirect(const Request& request, std::string_view query) const;
  std::optional<Response> remembered_redirect(const Request& request, std::string_view query) const;
  Response health(const Request& request, std::string_view query) const;
  Response favicon(const Request& request, std::string_view query) const;
  Response metrics(const Request& request, std::string_view query) const;
  Response card(const Request& request, std::string_view query) const;
  std::optional<Response> cached_card(const Request& request, std::string_view query) const;
  Response qr_code(const Request& request, std::string_view query) const;
  std::optional<Response> remembered_qr_code(const Request& request, std::string_view query) const;
  // The QR code of the page's own address, without asking the store.
  Response page_qr_code(const Request& request, std::string_view query) const;

 private:
  bool lets_in_operator(const Request& request) const;
  // The refusal of a request its route does not take, if it is refused.
  std::optional<Response> refusal(const RouteRow& row, const Request& request) const;

  RouteSettings settings_;
  LinkStore& store_;
  RateLimiter& limiter_;
  mutable RateLimiter guesses_;  // unknown codes, by client
};

}  // namespace velmora::server
