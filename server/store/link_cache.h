// A store in front of another that remembers the links it has seen: a code
// never changes its long link, so what was read once is read from memory after.
// It also remembers for a few seconds the codes its store did not know, so
// that a flood of unknown codes costs one look-up each, not one a request.
// Links taken down (by any instance, or by "velmora-server remove") are
// forgotten within kRemovalCheck: a thread of its own asks the store.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "server/store/link_store.h"

namespace velmora::server {

class CachedLinkStore final : public LinkStore {
 public:
  // At most `capacity` links and as many unknown codes are kept; when full,
  // the links start again empty, and the unknown codes drop those that
  // expired (or all, when none has).
  CachedLinkStore(std::unique_ptr<LinkStore> store, std::size_t capacity,
                  std::chrono::steady_clock::duration unknown_for = kUnknownFor,
                  std::chrono::steady_clock::duration removal_check = kRemovalCheck);
  ~CachedLinkStore() override;

  static constexpr std::chrono::seconds kUnknownFor{5};
  static constexpr std::chrono::seconds kRemovalCheck{1};

  std::optional<StoredCode> code_for(std::string_view long_link,
                                     const std::function<std::string()>& draw_code) override;
  LookupResult long_link_of(std::string_view code) override;
  std::optional<LookupResult> remembered_link_of(std::string_view code) override;
  std::string health_problem() override { return store_->health_problem(); }
  CodeLookup code_of(std::string_view long_link) override;
  std::optional<std::string> remembered_code_of(std::string_view long_link) override;
  std::optional<std::uint64_t> link_count() override { return store_->link_count(); }
  Lookup remove(std::string_view code) override;
  std::optional<Removals> removals_since(std::uint64_t after) override {
    return store_->removals_since(after);
  }

  // Forgets the links taken down since the last call; the thread calls it.
  void forget_removed();

 private:
  void remember(const std::string& code, const std::string& long_link);
  void remember_unknown(const std::string& code);
  void forget(const std::string& code);
  void remember_code(const std::string& long_link, const std::string& code);

  static constexpr std::size_t kShards = 16;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> long_links;  // by code
    std::unordered_map<std::string, std::string> codes;       // by long link
    // Codes the store did not know, with the time until which that holds.
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> unknown;
    // Codes taken down: never remembered again, also by a look-up that read
    // the link just before it went.
    std::unordered_set<std::string> removed;
  };
  std::unique_ptr<LinkStore> store_;
  std::size_t shard_capacity_;
  std::chrono::steady_clock::duration unknown_for_;
  std::mutex removals_mutex_;
  std::uint64_t removals_seen_ = 0;
  std::mutex checking_;
  std::condition_variable stop_checking_;
  bool stopping_ = false;
  std::thread checker_;
  Shard shards_[kShards];
};

}  // namespace velmora::server
