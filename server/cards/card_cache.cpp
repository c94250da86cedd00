/*
 * Keeps drawn cards within a byte budget, most recently used first, and lets one caller per key
 * draw while the others wait. get checks the kept cards, then the drawings in progress; otherwise
 * it registers a shared future, draws outside the lock and stores the card through keep. kept_ and
 * by_key_ change together under mutex_.
 */
#include "server/cards/card_cache.h"

#include "server/routes/responses.h"

namespace velmora::server {

CardCache::CardCache(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

std::shared_ptr<const Card> CardCache::find(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto found = by_key_.find(std::string(key));
  if (found == by_key_.end()) return nullptr;
  // Moving the entry to the front marks it most recently used, so eviction from the back spares
  // it.
  kept_.splice(kept_.begin(), kept_, found->second);
  return found->second->second;
}

std::shared_ptr<const Card> CardCache::get(std::string_view key,
                                           const std::function<std::string()>& draw) {
  const std::string name(key);
  std::promise<std::shared_ptr<const Card>> drawn;
  {
    std::unique_lock lock(mutex_);
    if (const auto found = by_key_.find(name); found != by_key_.end()) {
      kept_.splice(kept_.begin(), kept_, found->second);
      return found->second->second;
    }
    if (const auto pending = drawing_.find(name); pending != drawing_.end()) {
      auto future = pending->second;
      // The lock is released before waiting; get rethrows the drawer's exception if the drawing
      // failed.
      lock.unlock();
      return future.get();
    }
    drawing_.emplace(name, drawn.get_future().share());
  }
  std::shared_ptr<const Card> card;
  try {
    std::string png = draw();
    std::string etag = entity_tag(png);
    card = std::make_shared<const Card>(Card{std::move(png), std::move(etag)});
  } catch (...) {
    // Erasing the pending entry lets a later call try the drawing again.
    std::lock_guard lock(mutex_);
    drawing_.erase(name);
    drawn.set_exception(std::current_exception());
    throw;
  }
  drawn_.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard lock(mutex_);
    keep(name, card);
    drawing_.erase(name);
  }
  drawn.set_value(card);
  return card;
}

void CardCache::keep(const std::string& key, std::shared_ptr<const Card> card) {
  const std::size_t size = card->png.size() + key.size();
  // A card bigger than the whole capacity is never kept, so each later get of its key draws it
  // again.
  if (size > capacity_) return;
  while (bytes_ + size > capacity_ && !kept_.empty()) {
    bytes_ -= kept_.back().second->png.size() + kept_.back().first.size();
    by_key_.erase(kept_.back().first);
    kept_.pop_back();
  }
  kept_.emplace_front(key, std::move(card));
  by_key_[key] = kept_.begin();
  bytes_ += size;
}

std::string card_metrics(const CardCache& cards) {
  return "# HELP velmora_cards_drawn_total Preview cards drawn by this instance.\n"
         "# TYPE velmora_cards_drawn_total counter\n"
         "velmora_cards_drawn_total " +
         std::to_string(cards.drawn()) + "\n";
}

}  // namespace velmora::server
