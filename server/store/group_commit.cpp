#include "server/store/group_commit.h"

#include <algorithm>

namespace velmora::server {

std::optional<StoredCode> GroupCommit::code_for(std::string_view long_link,
                                                const std::function<std::string()>& draw_code) {
  Shortening mine;
  mine.long_link = long_link;
  mine.draw_code = &draw_code;
  std::unique_lock lock(mutex_);
  waiting_.push_back(&mine);
  if (writers_ < most_writers_) {
    ++writers_;
  } else {
    // Woken when its batch is written, or when it is to write the next one.
    mine.woken.wait(lock, [&mine] { return mine.done || mine.writes_next; });
    if (mine.done) {
      if (mine.writes_next) hand_on();  // written by another writer meanwhile
      return std::move(mine.stored);
    }
  }
  // A writer: takes the oldest waiting (its own among them unless more than a
  // batch's worth came before it, or another writer took it), until its own
  // is written or none waits; then hands the writing on to one still waiting.
  // Only the callers a batch answers and the next writer are woken.
  while (!mine.done && !waiting_.empty()) {
    const std::size_t taken = std::min(waiting_.size(), most_in_batch_);
    std::vector<Shortening*> batch(waiting_.begin(),
                                   waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
    lock.unlock();
    try {
      write_(batch);
    } catch (...) {
      // Nothing of the batch is known to be stored: each is told the store
      // failed.
      for (Shortening* one : batch) one->stored.reset();
    }
    lock.lock();
    for (Shortening* one : batch) {
      one->done = true;
      if (one != &mine) one->woken.notify_one();
    }
  }
  hand_on();
  // Its own is in a batch another writer is writing.
  mine.woken.wait(lock, [&mine] { return mine.done; });
  return std::move(mine.stored);
}

void GroupCommit::hand_on() {
  const auto next = std::find_if(waiting_.begin(), waiting_.end(),
                                 [](const Shortening* one) { return !one->writes_next; });
  if (next == waiting_.end()) {
    --writers_;
    return;
  }
  (*next)->writes_next = true;
  (*next)->woken.notify_one();
}

}  // namespace velmora::server
