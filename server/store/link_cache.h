// A store in front of another that remembers the links it has seen: a code
// never changes its long link, so what was read once is read from memory after.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/store/link_store.h"

namespace velmora::server {

class CachedLinkStore final : public LinkStore {
 public:
  // At most `capacity` links are kept; when full, the cache starts again empty.
  CachedLinkStore(std::unique_ptr<LinkStore> store, std::size_t capacity);

  std::optional<StoredCode> code_for(std::string_view long_link,
                                     const std::function<std::string()>& draw_code) override;
  LookupResult long_link_of(std::string_view code) override;
  bool healthy() override;
  std::optional<std::uint64_t> link_count() override { return store_->link_count(); }

 private:
  void remember(const std::string& code, const std::string& long_link);

  static constexpr std::size_t kShards = 16;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> long_links;  // by code
  };
  std::unique_ptr<LinkStore> store_;
  std::size_t shard_capacity_;
  Shard shards_[kShards];
};

}  // namespace velmora::server
