/*
 * Keeps one token bucket per client key under a single mutex: allow() refills the bucket by
 * elapsed time, takes a token if a whole one is there, and prunes the map once it grows past its
 * bound. would_allow() runs the same refill arithmetic without writing anything. A client with no
 * bucket is treated as holding a full one.
 */
#include "server/policy/rate_limiter.h"

#include <algorithm>

namespace velmora::server {
namespace {

constexpr std::size_t kPruneAbove = 10000;

}  // namespace

// Burst is raised to at least 1 so a new client can always make one request; per_minute 30 gives
// 0.5 tokens a second.
RateLimiter::RateLimiter(double per_minute, double burst)
    : per_second_(per_minute / 60.0), burst_(std::max(burst, 1.0)) {}

bool RateLimiter::allow(std::string_view client, Clock::time_point now) {
  if (per_second_ <= 0) return true;
  std::lock_guard lock(mutex_);
  auto [it, fresh] = buckets_.try_emplace(std::string(client), Bucket{burst_, now});
  Bucket& bucket = it->second;
  if (!fresh) {
    const std::chrono::duration<double> elapsed = now - bucket.updated;
    // Clamping elapsed at zero keeps a now older than the last update from taking tokens away, and
    // the refill never goes above burst.
    bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, elapsed.count()) * per_second_);
    bucket.updated = std::max(bucket.updated, now);
  }
  const bool allowed = bucket.tokens >= 1.0;
  if (allowed) bucket.tokens -= 1.0;
  if (buckets_.size() > kPruneAbove) forget_full_buckets(now);
  return allowed;
}

bool RateLimiter::would_allow(std::string_view client, Clock::time_point now) const {
  if (per_second_ <= 0) return true;
  std::lock_guard lock(mutex_);
  const auto found = buckets_.find(std::string(client));
  if (found == buckets_.end()) return true;
  const std::chrono::duration<double> elapsed = now - found->second.updated;
  return found->second.tokens + std::max(0.0, elapsed.count()) * per_second_ >= 1.0;
}

std::size_t RateLimiter::tracked_clients() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

// A bucket that has filled up again is the same as a new one.
void RateLimiter::forget_full_buckets(Clock::time_point now) {
  std::erase_if(buckets_, [&](const auto& entry) {
    const std::chrono::duration<double> elapsed = now - entry.second.updated;
    return entry.second.tokens + elapsed.count() * per_second_ >= burst_;
  });
}

}  // namespace velmora::server
