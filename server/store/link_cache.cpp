#include "server/store/link_cache.h"

#include <algorithm>

namespace velmora::server {
namespace {

std::size_t shard_of(std::string_view code, std::size_t shards) {
  return std::hash<std::string_view>{}(code) % shards;
}

}  // namespace

CachedLinkStore::CachedLinkStore(std::unique_ptr<LinkStore> store, std::size_t capacity)
    : store_(std::move(store)), shard_capacity_(std::max<std::size_t>(1, capacity / kShards)) {}

std::optional<StoredCode> CachedLinkStore::code_for(std::string_view long_link,
                                                    const std::function<std::string()>& draw_code) {
  auto stored = store_->code_for(long_link, draw_code);
  if (stored) remember(stored->code, std::string(long_link));
  return stored;
}

LookupResult CachedLinkStore::long_link_of(std::string_view code) {
  Shard& shard = shards_[shard_of(code, kShards)];
  {
    std::lock_guard lock(shard.mutex);
    const auto found = shard.long_links.find(std::string(code));
    if (found != shard.long_links.end()) return {Lookup::kFound, found->second};
  }
  LookupResult result = store_->long_link_of(code);
  if (result.status == Lookup::kFound) remember(std::string(code), result.long_link);
  return result;
}

bool CachedLinkStore::healthy() { return store_->healthy(); }

void CachedLinkStore::remember(const std::string& code, const std::string& long_link) {
  Shard& shard = shards_[shard_of(code, kShards)];
  std::lock_guard lock(shard.mutex);
  if (shard.long_links.size() >= shard_capacity_) shard.long_links.clear();
  shard.long_links.emplace(code, long_link);
}

}  // namespace velmora::server
