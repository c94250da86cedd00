/*
 * Holds the one table of routes as a constexpr array indexed by Route, and maps a request path to
 * its row. route_row tries the fixed paths first, then the shape of a short-link code, and
 * otherwise falls back to the last row, whose null handler the routes answer with 404. A
 * static_assert keeps each row at the index of its Route, so route_name and the redirect lookup
 * can index the table directly.
 */
#include "server/routes/route_table.h"

#include <array>

#include "server/http/request_target.h"
#include "server/policy/link_policy.h"
#include "server/routes/routes.h"
#include "server/store/codes.h"

namespace velmora::server {
namespace {

constexpr std::string_view kGetOrHead = "GET, HEAD";

// How long a redirect or a health check waits for the store's server before
// it is told 503.
constexpr std::chrono::milliseconds kStorePatience{1000};
// A zero patience lets the worker take as long as the request's time-out allows.
constexpr std::chrono::milliseconds kNoLimit{0};

constexpr std::array<RouteRow, kRouteCount> kTable = {{
    // route, name, path, methods, handler, worker, quick handler, patience, answer when the
    // patience is lost, operators only
    {Route::kGreeting, "greeting", kGreetingPath, kGetOrHead, &Routes::greeting, Worker::kLoop,
     nullptr, kNoLimit, nullptr, false},
    {Route::kShorten, "shorten", kShortenPath, "POST", &Routes::shorten, Worker::kStore, nullptr,
     kNoLimit, nullptr, false},
    {Route::kRedirect, "redirect", "", kGetOrHead, &Routes::redirect, Worker::kStore,
     &Routes::remembered_redirect, kStorePatience, nullptr, false},
    {Route::kHealth, "healthz", "/healthz", kGetOrHead, &Routes::health, Worker::kStore, nullptr,
     kStorePatience, nullptr, false},
    {Route::kFavicon, "favicon", "/favicon.ico", kGetOrHead, &Routes::favicon, Worker::kLoop,
     nullptr, kNoLimit, nullptr, false},
    {Route::kMetrics, "metrics", "/metrics", kGetOrHead, &Routes::metrics, Worker::kStore, nullptr,
     kStorePatience, nullptr, true},
    {Route::kCard, "card", "/card.png", kGetOrHead, &Routes::card, Worker::kDrawing,
     &Routes::cached_card, kNoLimit, nullptr, false},
    {Route::kQrCode, "qr_code", "/qr.svg", kGetOrHead, &Routes::qr_code, Worker::kStore,
     &Routes::remembered_qr_code, kStorePatience, &Routes::page_qr_code, false},
    {Route::kOther, "other", "", "", nullptr, Worker::kLoop, nullptr, kNoLimit, nullptr, false},
}};

// This runs at compile time, so a Route added without its row in the same place stops the build.
constexpr bool rows_follow_routes() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (kTable[i].route != static_cast<Route>(i)) return false;
  }
  return kTable.back().route == Route::kOther;
}
static_assert(rows_follow_routes(), "the rows stand in the order of Route, the other paths last");

// The path must be eight bytes: a slash, then seven characters that is_code accepts; "/Ab3xYz9"
// gives the code "Ab3xYz9".
bool is_code_path(std::string_view path) {
  return path.size() == kCodeLength + 1 && path.front() == '/' && is_code(path.substr(1));
}

}  // namespace

std::span<const RouteRow> route_table() { return kTable; }

const RouteRow& route_row(std::string_view path) {
  // The fixed paths first: a few of them ("/metrics", "/healthz") have the
  // shape of a code too.
  for (const RouteRow& row : kTable) {
    // Rows with an empty path, the redirect row and the last row, never match here.
    if (!row.path.empty() && row.path == path) return row;
  }
  if (is_code_path(path)) return kTable[static_cast<std::size_t>(Route::kRedirect)];
  return kTable.back();
}

Route route_of(std::string_view target) { return route_row(split_target(target).path).route; }

std::string_view route_name(Route route) { return kTable[static_cast<std::size_t>(route)].name; }

// The allow list is split on ", ", the form the table writes it in; a POST-only row refuses HEAD,
// because HEAD is looked up as GET.
bool takes_method(const RouteRow& row, std::string_view method) {
  std::string_view allow = row.allow;
  if (method == "HEAD") method = "GET";
  while (!allow.empty()) {
    const auto comma = allow.find(", ");
    if (allow.substr(0, comma) == method) return true;
    if (comma == std::string_view::npos) break;
    allow.remove_prefix(comma + 2);
  }
  return false;
}

}  // namespace velmora::server
