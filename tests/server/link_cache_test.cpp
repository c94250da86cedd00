// The cache in front of a store: links read once come from memory, and unknown
// codes are remembered for a short while, so that a flood of them costs the
// store one look-up each.
#include "server/store/link_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/store/sqlite_store.h"

namespace velmora::server {
namespace {

using namespace std::chrono_literals;

// A real store that counts the look-ups that reach it.
class CountingStore final : public LinkStore {
 public:
  explicit CountingStore(std::atomic<int>& lookups)
      : store_(open_sqlite_store(":memory:")), lookups_(lookups) {}
  std::optional<StoredCode> code_for(std::string_view long_link,
                                     const std::function<std::string()>& draw_code) override {
    return store_->code_for(long_link, draw_code);
  }
  LookupResult long_link_of(std::string_view code) override {
    ++lookups_;
    return store_->long_link_of(code);
  }
  CodeLookup code_of(std::string_view long_link) override { return store_->code_of(long_link); }
  std::string health_problem() override { return store_->health_problem(); }
  std::optional<std::uint64_t> link_count() override { return store_->link_count(); }
  Lookup remove(std::string_view code) override { return store_->remove(code); }
  std::optional<Removals> removals_since(std::uint64_t after) override {
    return store_->removals_since(after);
  }

 private:
  std::unique_ptr<LinkStore> store_;
  std::atomic<int>& lookups_;
};

TEST(LinkCache, UnknownCodesAreAskedForOnceWhileRemembered) {
  std::atomic<int> lookups = 0;
  CachedLinkStore cache(std::make_unique<CountingStore>(lookups), 64, 300ms);
  EXPECT_FALSE(cache.remembered_link_of("Unknown").has_value());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(cache.long_link_of("Unknown").status, Lookup::kUnknown);
  EXPECT_EQ(lookups, 1);
  const auto remembered = cache.remembered_link_of("Unknown");
  ASSERT_TRUE(remembered.has_value());
  EXPECT_EQ(remembered->status, Lookup::kUnknown);
  // Once the while is over the store is asked again.
  std::this_thread::sleep_for(350ms);
  EXPECT_FALSE(cache.remembered_link_of("Unknown").has_value());
  EXPECT_EQ(cache.long_link_of("Unknown").status, Lookup::kUnknown);
  EXPECT_EQ(lookups, 2);
}

TEST(LinkCache, ACodeGivenOutIsKnownAtOnceEvenIfItWasUnknownJustBefore) {
  std::atomic<int> lookups = 0;
  CachedLinkStore cache(std::make_unique<CountingStore>(lookups), 64, 60s);
  EXPECT_EQ(cache.long_link_of("Fresh12").status, Lookup::kUnknown);
  const auto stored = cache.code_for("http://g.example/a", [] { return std::string("Fresh12"); });
  ASSERT_TRUE(stored.has_value());
  const auto found = cache.remembered_link_of("Fresh12");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->status, Lookup::kFound);
  EXPECT_EQ(found->long_link, "http://g.example/a");
  EXPECT_EQ(cache.long_link_of("Fresh12").long_link, "http://g.example/a");
  EXPECT_EQ(lookups, 1);
}

TEST(LinkCache, TheUnknownCodesKeptAreBounded) {
  std::atomic<int> lookups = 0;
  // 16 shards of one entry each: far more codes than places.
  CachedLinkStore cache(std::make_unique<CountingStore>(lookups), 16, 60s);
  for (int i = 0; i < 1000; ++i) cache.long_link_of("Code" + std::to_string(1000 + i));
  EXPECT_EQ(lookups, 1000);
  int remembered = 0;
  for (int i = 0; i < 1000; ++i) {
    remembered += cache.remembered_link_of("Code" + std::to_string(1000 + i)).has_value() ? 1 : 0;
  }
  EXPECT_LE(remembered, 16);
  EXPECT_GE(remembered, 1);
}

}  // namespace
}  // namespace velmora::server
