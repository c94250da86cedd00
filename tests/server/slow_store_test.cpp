// A slow store (its table locked, as a long migration, a vacuum or a failover
// does) while clients shorten links and ask for unknown codes: the greeting
// pages of the same instance do not wait for it.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/text/web/percent.h"
#include "each_store.h"
#include "raw_http.h"
#include "server/store/codes.h"
#include "service_process.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::raw_get;
using testing::raw_post;
using testing::ServiceProcess;

constexpr auto kLockHeld = 3s;
const std::string kPage = "/qingrenjie/1314.asp?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD";

// The form body that shortens the link.
std::string form_of(const std::string& link) {
  return "url=" + percent_encode_each_byte(link, false).str();
}

struct Latencies {
  double p50 = 0, p99 = 0, max = 0;  // milliseconds
};

Latencies latencies_of(std::vector<double> millis) {
  std::sort(millis.begin(), millis.end());
  auto at = [&](double q) {
    return millis[std::min(millis.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(millis.size())))];
  };
  return {at(0.5), at(0.99), millis.back()};
}

// Holds the store's table locked against writers (SQLite: its write lock) or
// against everyone (PostgreSQL: ACCESS EXCLUSIVE) until released.
class TableLock {
 public:
  TableLock(const std::string& kind, const std::string& store) {
    if (kind == "sqlite") {
      EXPECT_EQ(sqlite3_open(store.c_str(), &sqlite_), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(sqlite_,
                             "BEGIN EXCLUSIVE; INSERT INTO links(code, long_link, created_at) "
                             "VALUES('Lck2345','x',0);",
                             nullptr, nullptr, nullptr),
                SQLITE_OK)
          << sqlite3_errmsg(sqlite_);
    } else {
      postgres_ = PQconnectdb(store.c_str());
      EXPECT_EQ(PQstatus(postgres_), CONNECTION_OK) << PQerrorMessage(postgres_);
      PGresult* locked =
          PQexec(postgres_, "BEGIN; LOCK TABLE velmora_links IN ACCESS EXCLUSIVE MODE");
      EXPECT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQerrorMessage(postgres_);
      PQclear(locked);
    }
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  ~TableLock() {
    if (sqlite_ != nullptr) {
      sqlite3_exec(sqlite_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(sqlite_);
    }
    if (postgres_ != nullptr) {
      PQclear(PQexec(postgres_, "ROLLBACK"));
      PQfinish(postgres_);
    }
  }

 private:
  sqlite3* sqlite_ = nullptr;
  PGconn* postgres_ = nullptr;
};

class SlowStoreTest : public testing::EachStore {
 protected:
  SlowStoreTest() : EachStore("slow") {}
};

INSTANTIATE_TEST_SUITE_P(Stores, SlowStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param_info) { return param_info.param; });

// Greeting pages one after another for the given time; their latencies.
std::vector<double> pages_for(std::uint16_t port, Clock::duration how_long, int& not_ok) {
  std::vector<double> millis;
  const auto end = Clock::now() + how_long;
  while (Clock::now() < end) {
    const auto started = Clock::now();
    const auto page = raw_get(port, kPage);
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (page.status != 200) ++not_ok;
  }
  return millis;
}

TEST_P(SlowStoreTest, PagesDoNotWaitWhileShorteningsAndUnknownCodesDo) {
  // One event loop: before, a look-up on the loop held every page behind it.
  ServiceProcess service(
      {"--store", store_, "--threads", "1", "--rate-limit", "0", "--guess-limit", "0"});
  ASSERT_NE(service.port(), 0);
  const std::uint16_t port = service.port();
  const std::string base = service.base();
  ASSERT_EQ(raw_post(port, "/index.php/url/shorten", form_of(base + kPage)).status, 200);

  int pages_not_ok = 0;
  const std::vector<double> before_millis = pages_for(port, 1500ms, pages_not_ok);
  const Latencies before = latencies_of(before_millis);

  std::atomic<bool> locked = true;
  std::set<int> shorten_statuses, unknown_statuses;
  std::vector<double> unknown_millis;
  std::vector<double> during_millis;
  {
    TableLock lock(GetParam(), store_);
    std::thread shortening([&] {
      for (int i = 0; locked; ++i) {
        const auto answer =
            raw_post(port, "/index.php/url/shorten",
                     form_of(base + "/qingrenjie/1314.asp?lx=%41" + std::to_string(i) + "&cl=%42"));
        shorten_statuses.insert(answer.status);
      }
    });
    std::thread guessing([&] {
      for (int i = 0; locked; ++i) {
        std::string code = "Zz";
        for (int n = i; code.size() < server::kCodeLength; n /= 7) {
          code += server::kCodeAlphabet[static_cast<std::size_t>(n % 7)];
        }
        const auto started = Clock::now();
        unknown_statuses.insert(raw_get(port, "/" + code).status);
        unknown_millis.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - started).count());
      }
    });
    std::this_thread::sleep_for(200ms);  // both have sent their first request
    during_millis = pages_for(port, kLockHeld - 400ms, pages_not_ok);
    std::this_thread::sleep_for(200ms);
    locked = false;
    shortening.join();
    guessing.join();
  }
  const Latencies during = latencies_of(during_millis);
  std::printf("greeting pages, ms        p50      p99      max   count\n");
  std::printf("  before (%-10s) %8.2f %8.2f %8.2f %7zu\n", GetParam().c_str(), before.p50,
              before.p99, before.max, before_millis.size());
  std::printf("  during lock           %8.2f %8.2f %8.2f %7zu\n", during.p50, during.p99,
              during.max, during_millis.size());
  if (!unknown_millis.empty()) {
    const Latencies unknown = latencies_of(unknown_millis);
    std::printf("  unknown codes         %8.2f %8.2f %8.2f %7zu\n", unknown.p50, unknown.p99,
                unknown.max, unknown_millis.size());
    // An unknown code waits at most about its patience, then 503 for it alone.
    EXPECT_LT(unknown.max, 2500.0);
  }

  EXPECT_EQ(pages_not_ok, 0);
  // A page that waited for the store would wait for the lock, seconds.
  EXPECT_LT(during.max, 1500.0) << "a greeting page waited for the store";
  EXPECT_GT(during_millis.size(), 10U);
  for (const int status : shorten_statuses) EXPECT_TRUE(status == 200 || status == 503) << status;
  for (const int status : unknown_statuses) EXPECT_TRUE(status == 404 || status == 503) << status;
  // Served fully again once the lock is gone.
  EXPECT_EQ(raw_post(port, "/index.php/url/shorten", form_of(base + kPage + "1")).status, 200);
  EXPECT_EQ(raw_get(port, "/Zzzzzzz").status, 404);
  EXPECT_EQ(service.stop(), 0);
}

}  // namespace
}  // namespace velmora
