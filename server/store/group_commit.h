// Shortenings that arrive together are written together: the first caller that
// finds no batch being written takes every shortening waiting (its own among
// them), writes them in one transaction and answers them all; the others wait
// for the batch that holds theirs. Each caller still gets its answer from
// code_for, and only once its batch is committed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/link_store.h"

namespace velmora::server {

// One caller's shortening, filled in by the batch that writes it.
struct Shortening {
  std::string_view long_link;
  const std::function<std::string()>* draw_code = nullptr;
  std::optional<StoredCode> stored;  // nothing: the store failed for it
  bool done = false;                 // its batch is written
  bool writes_next = false;          // it is to write the next batch
  std::condition_variable woken;
};

class GroupCommit {
 public:
  // `write` stores the batch and sets each one's `stored`; it is called by at
  // most `most_writers` threads at a time, each with a batch of its own.
  using WriteBatch = std::function<void(std::span<Shortening* const>)>;
  explicit GroupCommit(WriteBatch write, std::size_t most_writers = 1,
                       std::size_t most_in_batch = kMostInBatch)
      : write_(std::move(write)), most_writers_(most_writers), most_in_batch_(most_in_batch) {}

  static constexpr std::size_t kMostInBatch = 256;

  std::optional<StoredCode> code_for(std::string_view long_link,
                                     const std::function<std::string()>& draw_code);

 private:
  // Called with the mutex held by a writer that is done: the first waiting
  // caller not yet told so writes next, or there is one writer less.
  void hand_on();

  WriteBatch write_;
  std::size_t most_writers_;
  std::size_t most_in_batch_;
  std::mutex mutex_;
  std::vector<Shortening*> waiting_;  // not yet in a batch
  std::size_t writers_ = 0;           // callers writing batches, or told to
};

}  // namespace velmora::server
