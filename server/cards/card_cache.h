// The cards drawn so far, kept in memory up to a number of bytes, so that each
// card is drawn once however many chat apps fetch it at the same moment: a
// request for a card being drawn waits for that drawing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::server {

struct Card {
  std::string png;
  std::string etag;
};

class CardCache {
 public:
  explicit CardCache(std::size_t capacity_bytes = kDefaultCapacity);

  static constexpr std::size_t kDefaultCapacity = 64 * 1024 * 1024;

  // The card kept under the key, or nothing (also while it is being drawn).
  std::shared_ptr<const Card> find(std::string_view key);

  // The card kept under the key; else the one being drawn for it, once drawn;
  // else the card `draw` gives (its PNG bytes), drawn here and kept.
  std::shared_ptr<const Card> get(std::string_view key, const std::function<std::string()>& draw);

  // How many cards were drawn in all.
  std::uint64_t drawn() const { return drawn_.load(std::memory_order_relaxed); }

 private:
  using Kept = std::list<std::pair<std::string, std::shared_ptr<const Card>>>;  // newest first
  void keep(const std::string& key, std::shared_ptr<const Card> card);

  std::mutex mutex_;
  std::size_t capacity_;
  std::size_t bytes_ = 0;
  Kept kept_;
  std::unordered_map<std::string, Kept::iterator> by_key_;
  std::unordered_map<std::string, std::shared_future<std::shared_ptr<const Card>>> drawing_;
  std::atomic<std::uint64_t> drawn_{0};
};

// The cache's figures in the Prometheus text format: velmora_cards_drawn_total.
std::string card_metrics(const CardCache& cards);

}  // namespace velmora::server
