// Every route of the service in one table: its path, the methods it takes, the
// handler that answers it, its name in the metrics, and whether its answer may
// wait for the store. The router, the metrics and the listener all read it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "server/routes/responses.h"

namespace velmora::server {

class Routes;

// Where an answer that may wait is made, so that no event loop waits: on a
// store worker (the store's server may be slow or away), on a drawing worker
// (pictures), or on the loop itself (answers made from memory).
enum class Worker { kLoop, kStore, kDrawing };

enum class Route {
  kGreeting,
  kShorten,
  kRedirect,
  kHealth,
  kFavicon,
  kMetrics,
  kCard,
  kQrCode,
  kOther
};
inline constexpr std::size_t kRouteCount = 9;

struct RouteRow {
  using Handler = Response (Routes::*)(const Request& request, std::string_view query) const;
  // An answer made at once from memory (a cache), or nothing when the worker
  // must make it.
  using QuickHandler = std::optional<Response> (Routes::*)(const Request& request,
                                                           std::string_view query) const;

  Route route;
  std::string_view name;   // in the metrics
  std::string_view path;   // the exact path; empty for the short links' codes
  std::string_view allow;  // the methods taken, as an Allow header names them
  Handler handler;
  Worker worker;
  QuickHandler quick;
  // How long a client waits for a worker's answer before a 503 for this
  // request alone; zero: as long as the request's time-out.
  std::chrono::milliseconds patience;
  // The answer made at once, on the loop, when the worker has not answered
  // within the patience; nullptr: 503.
  Handler impatient;
  // Answered only to the clients --metrics lets in; to others as if it did not exist.
  bool for_operators;
};

// The rows, in the order of Route; the last is the row of every other path.
std::span<const RouteRow> route_table();

// The row of a path (no query), or the last row when no route has that path.
const RouteRow& route_row(std::string_view path);

// The route a request target belongs to (query and all).
Route route_of(std::string_view target);
std::string_view route_name(Route route);

// True when the row takes the method (HEAD wherever GET is taken).
bool takes_method(const RouteRow& row, std::string_view method);

}  // namespace velmora::server
