// Shortening is rate-limited per client address by a token bucket: each client
// may make `burst` requests at once, and regains `per_minute` a minute.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // per_minute 0: no limit.
  RateLimiter(double per_minute, double burst);

  // Takes one token from the client's bucket; false when it is empty.
  bool allow(std::string_view client, Clock::time_point now = Clock::now());

  // True when allow() would be true now; takes nothing.
  bool would_allow(std::string_view client, Clock::time_point now = Clock::now()) const;

  std::size_t tracked_clients() const;

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  void forget_full_buckets(Clock::time_point now);

  double per_second_;
  double burst_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace velmora::server
