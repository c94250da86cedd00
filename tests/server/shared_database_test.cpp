// Several instances of the service on one PostgreSQL database, and that
// database going away under load and coming back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "load_client.h"
#include "postgres_cluster.h"
#include "raw_http.h"
#include "service_process.h"

namespace velmora {
namespace {

using testing::LoadProgress;
using testing::ServiceProcess;

// Given as --public-base, so short links from both instances start with this base and can be cut
// at its length, whatever port answered.
const std::string kPublicBase = "http://short.test";

std::string greeting_link(const std::string& sender) {
  // The sender is appended unescaped, so callers pass only letters and digits.
  return kPublicBase + "/qingrenjie/1314.asp?lx=%41&cl=" + sender;
}

// --rate-limit 0 keeps the load below from being refused with 429.
std::unique_ptr<ServiceProcess> start_on(const std::string& store) {
  return std::make_unique<ServiceProcess>(std::vector<std::string>{
      "--store", store, "--public-base", kPublicBase, "--rate-limit", "0", "--threads", "2"});
}

TEST(SharedDatabase, TwoInstancesResolveEachOthersLinksAndAgreeOnCodes) {
  auto& cluster = testing::shared_postgres();
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  // An empty result means the database could not be created.
  const std::string store = cluster.create_database("two_instances");
  ASSERT_FALSE(store.empty());
  auto a = start_on(store);
  auto b = start_on(store);
  ASSERT_NE(a->port(), 0);
  ASSERT_NE(b->port(), 0);

  // Shortened on one, resolved on the other.
  const auto answer = testing::raw_post(a->port(), "/index.php/url/shorten",
                                        testing::shorten_form(greeting_link("one")));
  ASSERT_EQ(answer.status, 200);
  const std::string short_link = testing::short_link_in(answer.body);
  ASSERT_TRUE(short_link.starts_with(kPublicBase + "/")) << short_link;
  const auto redirect = testing::raw_get(b->port(), short_link.substr(kPublicBase.size()));
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.header("Location"), greeting_link("one"));

  // Each link posted eight times at once, four times to each instance.
  constexpr int kLinks = 25;
  // Four copies of the same 25 links, sent to both instances, make concurrent inserts of one link
  // likely.
  std::vector<std::string> links;
  for (int copy = 0; copy < 4; ++copy) {
    for (int i = 0; i < kLinks; ++i) links.push_back(greeting_link("same" + std::to_string(i)));
  }
  LoadProgress progress_a;
  LoadProgress progress_b;
  std::vector<testing::Shortening> from_a;
  std::vector<testing::Shortening> from_b;
  std::thread load_a([&] { from_a = testing::shorten_all(a->port(), links, 8, progress_a); });
  std::thread load_b([&] { from_b = testing::shorten_all(b->port(), links, 8, progress_b); });
  load_a.join();
  load_b.join();
  // Short links are grouped by long link: every link must end with exactly one code, however the
  // instances raced to store it.
  std::map<std::string, std::set<std::string>> codes;
  for (const auto* results : {&from_a, &from_b}) {
    for (const auto& result : *results) {
      EXPECT_EQ(result.status, 200) << result.long_link;
      codes[result.long_link].insert(result.short_link);
    }
  }
  ASSERT_EQ(codes.size(), static_cast<std::size_t>(kLinks));
  for (const auto& [link, short_links] : codes) {
    EXPECT_EQ(short_links.size(), 1U) << link << " got several codes";
  }
  EXPECT_EQ(a->stop(), 0);
  EXPECT_EQ(b->stop(), 0);
}

TEST(SharedDatabase, AnOutageGives503AndTheServiceRecoversByItself) {
  auto& cluster = testing::shared_postgres();
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  const std::string store = cluster.create_database("outage");
  ASSERT_FALSE(store.empty());
  auto service = start_on(store);
  ASSERT_NE(service->port(), 0);

  // Four clients shorten new links without pause while the database is
  // stopped and started again.
  std::atomic<bool> stop{false};
  // Each request takes a new number, so every form shortens a link not yet stored.
  std::atomic<int> sent{0};
  std::map<int, int> statuses;
  // slowest and statuses are shared by the four clients and change only under mutex.
  std::chrono::steady_clock::duration slowest{};
  std::mutex mutex;
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&] {
      while (!stop.load()) {
        std::string sender = "o";  // appended, not "o" + ...: g++ 12 warns wrongly on that
        sender += std::to_string(sent++);
        const std::string form = testing::shorten_form(greeting_link(sender));
        const auto started = std::chrono::steady_clock::now();
        const auto answer = testing::raw_post(service->port(), "/index.php/url/shorten", form);
        const auto took = std::chrono::steady_clock::now() - started;
        {
          std::lock_guard lock(mutex);
          ++statuses[answer.status];
          slowest = std::max(slowest, took);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // spare the loopback ports
      }
    });
  }
  // 300 ms of normal load, then 1500 ms without the database so that /healthz is seen to report
  // 503.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(cluster.stop());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(testing::raw_get(service->port(), "/healthz").status, 503);
  ASSERT_TRUE(cluster.start());
  // Up to 15 s for the service to reconnect by itself, checked every 50 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (testing::raw_get(service->port(), "/healthz").status != 200 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A further 500 ms of load after recovery, so the clients see 200s again before they stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;
  for (auto& client : clients) client.join();

  std::printf("during the outage: %d answers of 200, %d of 503, slowest %lld ms\n", statuses[200],
              statuses[503],
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
  EXPECT_GT(statuses[200], 0);
  EXPECT_GT(statuses[503], 0) << "the outage was not seen";
  // sent is incremented before each request, and every request's status is counted before its
  // client checks stop again, so the sum equals sent only if every answer was 200 or 503.
  EXPECT_EQ(statuses[200] + statuses[503], sent.load()) << "only 200 and 503, every one answered";
  EXPECT_LT(slowest, std::chrono::seconds(3)) << "no request waits for the database";

  // Back: every request succeeds again, on every pooled connection.
  std::vector<std::string> links;
  // 100 new links after recovery, so requests reach the pooled connections that existed during the
  // outage.
  for (int i = 0; i < 100; ++i) links.push_back(greeting_link("after" + std::to_string(i)));
  LoadProgress progress;
  const auto after = testing::shorten_all(service->port(), links, 4, progress);
  for (const auto& result : after) EXPECT_EQ(result.status, 200) << result.long_link;
  const auto metrics = testing::raw_get(service->port(), "/metrics");
  // The service's own 503 count for shorten must equal what the clients saw; /healthz checks count
  // under another route.
  EXPECT_NE(metrics.body.find("velmora_http_requests_total{route=\"shorten\",status=\"503\"} " +
                              std::to_string(statuses[503]) + "\n"),
            std::string::npos)
      << metrics.body;
  // The outage must have raised the store error count above 0.
  EXPECT_EQ(metrics.body.find("velmora_store_errors_total 0\n"), std::string::npos);
  EXPECT_TRUE(service->running()) << "the service never exits";
  EXPECT_EQ(service->stop(), 0);
}

}  // namespace
}  // namespace velmora
