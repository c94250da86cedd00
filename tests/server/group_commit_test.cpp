// Shortenings written together: every caller gets its own answer, batches
// form while a batch is being written, no more writers than allowed write at
// once, and a batch that throws fails only its own callers.
#include "server/store/group_commit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velmora::server {
namespace {

struct Counts {
  std::atomic<int> writing{0};
  std::atomic<int> most_writing{0};
  std::atomic<std::size_t> largest_batch{0};
};

// Answers each shortening with a code made from its long link, slowly enough
// that the other callers queue up meanwhile.
GroupCommit::WriteBatch slow_writer(Counts& counts) {
  return [&counts](std::span<Shortening* const> batch) {
    const int now = ++counts.writing;
    int most = counts.most_writing.load();
    while (now > most && !counts.most_writing.compare_exchange_weak(most, now)) {
    }
    std::size_t largest = counts.largest_batch.load();
    while (batch.size() > largest &&
           !counts.largest_batch.compare_exchange_weak(largest, batch.size())) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (Shortening* one : batch) {
      one->stored =
          StoredCode{"c-" + std::string(one->long_link) + "-" + (*one->draw_code)(), true};
    }
    --counts.writing;
  };
}

class GroupCommitWriters : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GroupCommitWriters, EveryCallerGetsItsOwnAnswerFromBatches) {
  const std::size_t most_writers = GetParam();
  Counts counts;
  GroupCommit batches(slow_writer(counts), most_writers);
  constexpr int kCallers = 32;
  constexpr int kRounds = 20;
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int caller = 0; caller < kCallers; ++caller) {
    callers.emplace_back([&, caller] {
      for (int round = 0; round < kRounds; ++round) {
        const std::string link = std::to_string(caller) + "/" + std::to_string(round);
        const std::function<std::string()> draw = [caller] { return std::to_string(caller); };
        const auto stored = batches.code_for(link, draw);
        if (!stored || stored->code != "c-" + link + "-" + std::to_string(caller)) ++wrong;
      }
    });
  }
  for (auto& thread : callers) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(counts.most_writing.load(), static_cast<int>(most_writers));
  EXPECT_GT(counts.largest_batch.load(), 1U);
  if (most_writers > 1) {
    EXPECT_GT(counts.most_writing.load(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, GroupCommitWriters, ::testing::Values(1U, 3U));

TEST(GroupCommit, ABatchThatThrowsFailsItsCallersOnly) {
  std::atomic<bool> fail{true};
  GroupCommit batches([&fail](std::span<Shortening* const> batch) {
    if (fail.exchange(false)) throw std::runtime_error("the store went away");
    for (Shortening* one : batch) one->stored = StoredCode{std::string(one->long_link), true};
  });
  const std::function<std::string()> draw = [] { return std::string("x"); };
  EXPECT_FALSE(batches.code_for("first", draw));
  const auto next = batches.code_for("second", draw);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->code, "second");
}

}  // namespace
}  // namespace velmora::server
