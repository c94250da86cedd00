// Every route of the service in one table: its path, the methods it takes, the
// handler that answers it, its name in the metrics, and whether its answer may
// wait for the store. The router, the metrics and the listener all read it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velmora::server {

class Routes;
struct Request;
struct Response;

enum class Route { kGreeting, kShorten, kRedirect, kHealth, kFavicon, kMetrics, kOther };
inline constexpr std::size_t kRouteCount = 7;

struct RouteRow {
  using Handler = Response (Routes::*)(const Request& request, std::string_view query) const;

  Route route;
  std::string_view name;   // in the metrics
  std::string_view path;   // the exact path; empty for the short links' codes
  std::string_view allow;  // the methods taken, as an Allow header names them
  Handler handler;
  // Answered on a store worker where the listener has them, so that its loop
  // goes on serving while the store's server is asked.
  bool waits_for_store;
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
