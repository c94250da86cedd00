/*
 * Counts answered requests in fixed atomic arrays and writes them out as Prometheus exposition
 * text. observe() bumps a per-route status counter, one latency bucket and a nanosecond total with
 * relaxed atomics, so threads never wait on each other. render() reads each counter separately, so
 * its figures are not one snapshot and may differ by requests still being counted.
 */
#include "server/routes/metrics.h"

#include <cstdio>

namespace velmora::server {

void Metrics::observe(Route route, int status, std::chrono::steady_clock::duration took) {
  PerRoute& counters = routes_[static_cast<std::size_t>(route)];
  // Status 404 lands at index 304; a status outside 100..599 is left out of the status counts but
  // is still timed.
  const int index = status - kLowestStatus;
  if (index >= 0 && static_cast<std::size_t>(index) < kStatuses) {
    counters.by_status[static_cast<std::size_t>(index)].fetch_add(1, std::memory_order_relaxed);
  }
  const double seconds = std::chrono::duration<double>(took).count();
  // Picks the first bound not below the time: 0.003 s passes 0.0005, 0.001 and 0.0025 and lands in
  // bucket 3 (le 0.005); anything over 5 s lands in the extra last bucket.
  std::size_t bucket = 0;
  while (bucket < kLatencyBounds.size() && seconds > kLatencyBounds[bucket]) ++bucket;
  counters.buckets[bucket].fetch_add(1, std::memory_order_relaxed);
  counters.nanoseconds.fetch_add(
      static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()),
      std::memory_order_relaxed);
}

std::string Metrics::render(std::optional<std::uint64_t> links_stored) const {
  std::string out;
  char line[256];
  // Each formatted line goes through a 256-byte buffer; snprintf cuts longer output short.
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    out += line;
  };
  out +=
      "# HELP velmora_http_requests_total Requests answered, by route and status.\n"
      "# TYPE velmora_http_requests_total counter\n";
  for (std::size_t r = 0; r < kRouteCount; ++r) {
    const std::string name(route_name(static_cast<Route>(r)));
    for (std::size_t s = 0; s < kStatuses; ++s) {
      const auto count = routes_[r].by_status[s].load(std::memory_order_relaxed);
      // Route and status pairs never seen are left out.
      if (count == 0) continue;
      add("velmora_http_requests_total{route=\"%s\",status=\"%d\"} %llu\n", name.c_str(),
          static_cast<int>(s) + kLowestStatus, static_cast<unsigned long long>(count));
    }
  }
  out +=
      "# HELP velmora_http_request_duration_seconds Time from a request's first byte read to "
      "its answer, by route.\n"
      "# TYPE velmora_http_request_duration_seconds histogram\n";
  for (std::size_t r = 0; r < kRouteCount; ++r) {
    const std::string name(route_name(static_cast<Route>(r)));
    // Prometheus buckets are cumulative, so each le line carries every request at or below its
    // bound.
    unsigned long long cumulative = 0;
    for (std::size_t b = 0; b < kLatencyBounds.size(); ++b) {
      cumulative += routes_[r].buckets[b].load(std::memory_order_relaxed);
      add("velmora_http_request_duration_seconds_bucket{route=\"%s\",le=\"%g\"} %llu\n",
          name.c_str(), kLatencyBounds[b], cumulative);
    }
    // The +Inf bucket adds the overflow bucket and so equals the route's total, which the _count
    // line repeats.
    cumulative += routes_[r].buckets.back().load(std::memory_order_relaxed);
    add("velmora_http_request_duration_seconds_bucket{route=\"%s\",le=\"+Inf\"} %llu\n",
        name.c_str(), cumulative);
    add("velmora_http_request_duration_seconds_sum{route=\"%s\"} %.9f\n", name.c_str(),
        static_cast<double>(routes_[r].nanoseconds.load(std::memory_order_relaxed)) / 1e9);
    add("velmora_http_request_duration_seconds_count{route=\"%s\"} %llu\n", name.c_str(),
        cumulative);
  }
  add("# HELP velmora_store_errors_total Store calls that failed.\n"
      "# TYPE velmora_store_errors_total counter\n"
      "velmora_store_errors_total %llu\n",
      static_cast<unsigned long long>(store_errors_.load(std::memory_order_relaxed)));
  add("# HELP velmora_links_created_total Links this instance stored for the first time.\n"
      "# TYPE velmora_links_created_total counter\n"
      "velmora_links_created_total %llu\n",
      static_cast<unsigned long long>(links_created_.load(std::memory_order_relaxed)));
  if (links_stored) {
    add("# HELP velmora_links_stored Links in the store, from every instance.\n"
        "# TYPE velmora_links_stored gauge\n"
        "velmora_links_stored %llu\n",
        static_cast<unsigned long long>(*links_stored));
  }
  return out;
}

}  // namespace velmora::server
