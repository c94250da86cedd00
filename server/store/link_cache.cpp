/*
 * Keeps what the wrapped store answered in sixteen shards chosen by hashing: codes to long links,
 * long links to codes, codes the store did not know with an expiry, and codes taken down. Each
 * call is answered from a shard when it can be and otherwise goes to the store, whose answer then
 * fills the shards. A thread started by the constructor calls forget_removed every removal_check
 * until the destructor stops and joins it. A call takes one shard's mutex at a time, but forget
 * takes each shard's in turn.
 */
#include "server/store/link_cache.h"

#include <algorithm>

namespace velmora::server {
namespace {

// A code and its long link usually hash to different shards, so the two maps of one link sit in
// different shards.
std::size_t shard_of(std::string_view code, std::size_t shards) {
  return std::hash<std::string_view>{}(code) % shards;
}

}  // namespace

CachedLinkStore::CachedLinkStore(std::unique_ptr<LinkStore> store, std::size_t capacity,
                                 std::chrono::steady_clock::duration unknown_for,
                                 std::chrono::steady_clock::duration removal_check)
    : store_(std::move(store)),
      shard_capacity_(std::max<std::size_t>(1, capacity / kShards)),
      unknown_for_(unknown_for) {
  forget_removed();  // from now on, only removals that come after
  // The thread lets go of checking_ while it asks the store; wait_for returns true only once
  // stopping_ is set, which ends the loop.
  checker_ = std::thread([this, removal_check] {
    std::unique_lock lock(checking_);
    while (!stop_checking_.wait_for(lock, removal_check, [this] { return stopping_; })) {
      lock.unlock();
      forget_removed();
      lock.lock();
    }
  });
}

CachedLinkStore::~CachedLinkStore() {
  {
    std::lock_guard lock(checking_);
    // Set under checking_ so the thread's predicate cannot miss it between its check and its wait.
    stopping_ = true;
  }
  stop_checking_.notify_all();
  checker_.join();
}

void CachedLinkStore::forget_removed() {
  // Calls are made one at a time, so removals_seen_ moves only to what the latest answer reached;
  // on a store failure it stays, and the same removals are asked for next time.
  std::lock_guard lock(removals_mutex_);
  const auto removals = store_->removals_since(removals_seen_);
  if (!removals) return;
  for (const auto& code : removals->codes) forget(code);
  removals_seen_ = removals->last;
}

Lookup CachedLinkStore::remove(std::string_view code) {
  // The store is asked first; the code is forgotten whatever it answered, which at worst costs one
  // more look-up.
  const Lookup removed = store_->remove(code);
  forget(std::string(code));
  return removed;
}

void CachedLinkStore::forget(const std::string& code) {
  {
    Shard& shard = shards_[shard_of(code, kShards)];
    std::lock_guard lock(shard.mutex);
    shard.long_links.erase(code);
    // When full, the set starts again empty, so it holds only the latest removals.
    if (shard.removed.size() >= shard_capacity_) shard.removed.clear();
    shard.removed.insert(code);
  }
  // The long link's code is kept by the long link: looked for in every shard
  // (links are taken down rarely).
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    std::erase_if(shard.codes, [&code](const auto& entry) { return entry.second == code; });
  }
}

std::optional<StoredCode> CachedLinkStore::code_for(std::string_view long_link,
                                                    const std::function<std::string()>& draw_code) {
  // A removed link is not remembered, so its look-ups keep going to the store, which answers
  // kRemoved.
  auto stored = store_->code_for(long_link, draw_code);
  if (stored && !stored->removed) {
    remember(stored->code, std::string(long_link));
    remember_code(std::string(long_link), stored->code);
  }
  return stored;
}

std::optional<LookupResult> CachedLinkStore::remembered_link_of(std::string_view code) {
  Shard& shard = shards_[shard_of(code, kShards)];
  const std::string key(code);
  std::lock_guard lock(shard.mutex);
  const auto found = shard.long_links.find(key);
  if (found != shard.long_links.end()) return LookupResult{Lookup::kFound, found->second};
  const auto unknown = shard.unknown.find(key);
  if (unknown != shard.unknown.end()) {
    if (std::chrono::steady_clock::now() < unknown->second)
      return LookupResult{Lookup::kUnknown, {}};
    // An expired entry is dropped here, so long_link_of asks the store again.
    shard.unknown.erase(unknown);
  }
  return std::nullopt;
}

LookupResult CachedLinkStore::long_link_of(std::string_view code) {
  if (auto remembered = remembered_link_of(code)) return std::move(*remembered);
  LookupResult result = store_->long_link_of(code);
  if (result.status == Lookup::kFound) {
    remember(std::string(code), result.long_link);
    remember_code(result.long_link, std::string(code));
  }
  // kRemoved and kFailed are not remembered: the next call asks the store again.
  if (result.status == Lookup::kUnknown) remember_unknown(std::string(code));
  return result;
}

CodeLookup CachedLinkStore::code_of(std::string_view long_link) {
  // A remembered code is always reported found: only codes of links not taken down are remembered.
  if (auto remembered = remembered_code_of(long_link)) return {Lookup::kFound, *remembered};
  CodeLookup found = store_->code_of(long_link);
  if (found.status == Lookup::kFound) remember_code(std::string(long_link), found.code);
  return found;
}

std::optional<std::string> CachedLinkStore::remembered_code_of(std::string_view long_link) {
  Shard& shard = shards_[shard_of(long_link, kShards)];
  std::lock_guard lock(shard.mutex);
  const auto found = shard.codes.find(std::string(long_link));
  if (found == shard.codes.end()) return std::nullopt;
  return found->second;
}

void CachedLinkStore::remember(const std::string& code, const std::string& long_link) {
  Shard& shard = shards_[shard_of(code, kShards)];
  std::lock_guard lock(shard.mutex);
  if (shard.removed.contains(code)) return;
  // The whole map is dropped, not one entry: capacity 1000 gives 62 per shard (1000 / 16), and the
  // 63rd code empties the shard before it is kept.
  if (shard.long_links.size() >= shard_capacity_) shard.long_links.clear();
  shard.long_links.emplace(code, long_link);
  // A code this instance has just given out is known from now on.
  shard.unknown.erase(code);
}

// A long link's code, kept in the shard of the long link.
void CachedLinkStore::remember_code(const std::string& long_link, const std::string& code) {
  Shard& shard = shards_[shard_of(long_link, kShards)];
  std::lock_guard lock(shard.mutex);
  if (shard.codes.size() >= shard_capacity_) shard.codes.clear();
  shard.codes.insert_or_assign(long_link, code);
}

void CachedLinkStore::remember_unknown(const std::string& code) {
  Shard& shard = shards_[shard_of(code, kShards)];
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(shard.mutex);
  if (shard.unknown.size() >= shard_capacity_) {
    // An entry whose time is exactly now counts as expired, as in remembered_link_of, which keeps
    // it only while now is before it.
    std::erase_if(shard.unknown, [now](const auto& entry) { return entry.second <= now; });
    if (shard.unknown.size() >= shard_capacity_) shard.unknown.clear();
  }
  shard.unknown.insert_or_assign(code, now + unknown_for_);
}

}  // namespace velmora::server
