#include "server/store/group_commit.h"

#include <algorithm>

namespace velmora::server {

std::optional<StoredCode> GroupCommit::code_for(std::string_view long_link,
                                                const std::function<std::string()>& draw_code) {
  Shortening mine{long_link, &draw_code, std::nullopt, false};
  std::unique_lock lock(mutex_);
  waiting_.push_back(&mine);
  while (!mine.done) {
    if (writing_) {
      written_.wait(lock);
      continue;
    }
    // This caller writes the next batch: the oldest waiting, its own among
    // them unless more than a batch's worth came before it.
    writing_ = true;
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
    for (Shortening* one : batch) one->done = true;
    writing_ = false;
    written_.notify_all();
  }
  return std::move(mine.stored);
}

}  // namespace velmora::server
