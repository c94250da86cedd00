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
  if (writing_) {
    // Woken when its batch is written, or when it is to write the next one.
    mine.woken.wait(lock, [&mine] { return mine.done || mine.writes_next; });
    if (mine.done) return std::move(mine.stored);
  }
  // This caller writes the next batch: the oldest waiting, its own among them
  // unless more than a batch's worth came before it; then hands the writing
  // to the oldest still waiting, if any. Only the callers a batch answers and
  // the next writer are woken.
  writing_ = true;
  while (!mine.done) {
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
  if (waiting_.empty()) {
    writing_ = false;
  } else {
    waiting_.front()->writes_next = true;
    waiting_.front()->woken.notify_one();
  }
  return std::move(mine.stored);
}

}  // namespace velmora::server
