// A service killed with SIGKILL in the middle of many shortenings loses none
// that it answered: after a restart every short link it gave resolves to its
// long link. Run against an SQLite file and a PostgreSQL database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "each_store.h"
#include "load_client.h"
#include "raw_http.h"
#include "service_process.h"

namespace velmora {
namespace {

using testing::LoadProgress;
using testing::ServiceProcess;

// Every short link in an answer starts with this base. Cutting the base off leaves the path that
// the restarted service is asked for.
const std::string kPublicBase = "http://short.test";

// Both start() calls pass the same store_, which EachStore::SetUp picked for this run. So the
// second process opens exactly what the killed one left behind.
class Durability : public testing::EachStore {
 protected:
  Durability() : EachStore("durability") {}

  std::unique_ptr<ServiceProcess> start() const {
    return std::make_unique<ServiceProcess>(std::vector<std::string>{
        "--store", store_, "--public-base", kPublicBase, "--rate-limit", "0"});
  }
};

TEST_P(Durability, EveryAnsweredShortLinkResolvesAfterAKill) {
  auto service = start();
  ASSERT_NE(service->port(), 0);
  constexpr std::size_t kLinks = 1000;
  constexpr std::size_t kKillAfter = 300;
  std::vector<std::string> links;
  // Only the cl= value differs between links, so all 1000 long links are distinct and each result
  // can be matched to its own link.
  for (std::size_t i = 0; i < kLinks; ++i) {
    links.push_back(kPublicBase + "/qingrenjie/1314.asp?lx=%41&cl=" + std::to_string(i));
  }
  LoadProgress progress;
  std::vector<testing::Shortening> results;
  std::thread load([&] { results = testing::shorten_all(service->port(), links, 64, progress); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls until 300 shortenings are answered. The 60-second deadline keeps a stalled service from
  // hanging the test, and the ASSERT_GE below then fails instead.
  while (progress.answered.load() < kKillAfter && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  service->kill_hard();
  // The load thread is joined only after the kill, so requests still in flight meet a dead service
  // and end up among the results.
  load.join();

  std::size_t answered = 0;
  std::size_t unanswered = 0;
  // A result with a short link was answered. An empty link with status 0 means no response
  // arrived. An empty link with a non-zero status is counted as neither.
  for (const auto& result : results) {
    if (!result.short_link.empty()) {
      ++answered;
    } else if (result.status == 0) {
      ++unanswered;
    }
  }
  ASSERT_GE(answered, kKillAfter);
  // Zero unanswered would mean all 1000 finished before the kill, so the kill would not have
  // fallen mid-load.
  EXPECT_GT(unanswered, 0U) << "the kill came after the last shortening";

  auto restarted = start();
  ASSERT_NE(restarted->port(), 0);
  std::size_t resolving = 0;
  for (const auto& result : results) {
    if (result.short_link.empty()) continue;
    ASSERT_TRUE(result.short_link.starts_with(kPublicBase + "/")) << result.short_link;
    const auto redirect =
        testing::raw_get(restarted->port(), result.short_link.substr(kPublicBase.size()));
    // A link only counts as resolving if it redirects to exactly its own long link. Any other
    // answer is recorded as a failure.
    if (redirect.status == 302 && redirect.header("Location") == result.long_link) {
      ++resolving;
    } else {
      ADD_FAILURE() << result.short_link << " gave " << redirect.status;
    }
  }
  std::printf("%s: %zu of %zu shortenings answered before the kill, %zu resolve after it\n",
              GetParam().c_str(), answered, kLinks, resolving);
  RecordProperty("answered", static_cast<int>(answered));
  RecordProperty("resolving", static_cast<int>(resolving));
  // Every answered shortening must still resolve after the restart, however many were answered.
  EXPECT_EQ(resolving, answered);
}

INSTANTIATE_TEST_SUITE_P(Stores, Durability, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param_info) { return param_info.param; });

}  // namespace
}  // namespace velmora
