// The service's own figures in the Prometheus text format: requests by route
// and status, a latency histogram by route, store errors and links stored.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/routes/route_table.h"

namespace velmora::server {

// Who may read /metrics.
enum class MetricsAccess { kLoopback, kAnyone, kNobody };

// The upper bounds of the latency buckets, in seconds.
inline constexpr std::array<double, 12> kLatencyBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                          0.05,   0.1,   0.25,   0.5,   1,    5};

// Counters only, updated from any thread without a lock.
class Metrics {
 public:
  void observe(Route route, int status, std::chrono::steady_clock::duration took);
  void count_store_error() { store_errors_.fetch_add(1, std::memory_order_relaxed); }
  void count_link_created() { links_created_.fetch_add(1, std::memory_order_relaxed); }

  // The exposition text; links_stored is left out when the store could not say.
  std::string render(std::optional<std::uint64_t> links_stored) const;

 private:
  static constexpr int kLowestStatus = 100;
  static constexpr std::size_t kStatuses = 500;  // 100..599
  using Counter = std::atomic<std::uint64_t>;
  struct PerRoute {
    std::array<Counter, kStatuses> by_status{};
    std::array<Counter, kLatencyBounds.size() + 1> buckets{};  // the last: above every bound
    Counter nanoseconds{0};
  };
  std::array<PerRoute, kRouteCount> routes_{};
  Counter store_errors_{0};
  Counter links_created_{0};
};

// The media type of the exposition text.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace velmora::server
