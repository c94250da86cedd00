#include "core/http/worker.h"

#include <gtest/gtest.h>
#include <link.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "adapters/curl/curl_port.h"
#include "child_process.h"
#include "core/http/fetch.h"
#include "ports/http_transfer.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

std::atomic<bool> second_ran{false};
std::atomic<bool> first_saw_second{false};

bool wait_finished(const WorkerState& s) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!s.finished.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  return s.finished.load();
}

TEST(Workers, EachRequestInProgressHasAThreadOfItsOwn) {
  for (int round = 0; round < 3; ++round) {  // threads that waited are used again
    second_ran = false;
    first_saw_second = false;
    auto first = std::make_shared<WorkerState>();
    auto second = std::make_shared<WorkerState>();
    // The first job holds its thread until the second has run, and records
    // whether it saw that happen: it cannot if the two share one thread.
    ASSERT_TRUE(start_thread(
        [](WorkerState& s) {
          const auto until = std::chrono::steady_clock::now() + 5s;
          while (!second_ran.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(1ms);
          }
          first_saw_second.store(second_ran.load());
          s.finished.store(true);
        },
        first));
    ASSERT_TRUE(start_thread(
        [](WorkerState& s) {
          second_ran.store(true);
          s.finished.store(true);
        },
        second));
    ASSERT_TRUE(wait_finished(*first));
    EXPECT_TRUE(first_saw_second.load());
    EXPECT_TRUE(wait_finished(*second));
  }
}

TEST(Workers, StoppingAllTellsRunningWorkersAndWaitsForThem) {
  auto looping = std::make_shared<WorkerState>();
  ASSERT_TRUE(start_thread(
      [](WorkerState& s) {
        while (!s.stop.load()) std::this_thread::sleep_for(1ms);
        s.finished.store(true);
      },
      looping));
  stop_all_threads();
  EXPECT_TRUE(looping->stop.load());
  EXPECT_TRUE(looping->finished.load());
  // Workers can be started again afterwards.
  auto again = std::make_shared<WorkerState>();
  ASSERT_TRUE(start_thread([](WorkerState& s) { s.finished.store(true); }, again));
  EXPECT_TRUE(wait_finished(*again));
}

// Whether a library of this file name is loaded in the process.
bool loaded(const char* library) {
  std::string name = std::string("/") + library;
  return dl_iterate_phdr(
             [](dl_phdr_info* info, std::size_t, void* wanted) {
               const std::string_view path(info->dlpi_name);
               return path.ends_with(*static_cast<const std::string*>(wanted)) ? 1 : 0;
             },
             &name) != 0;
}

TEST(Workers, NothingOfHttpIsSetUpUntilTheFirstRequest) {
  if (!testing::in_child()) {
    EXPECT_EQ(testing::run_alone("Workers.NothingOfHttpIsSetUpUntilTheFirstRequest"), 0);
    return;
  }
  // A fresh process: ending with no request made loads nothing.
  EXPECT_FALSE(loaded("libcurl.so.4"));
  stop_all_threads();
  EXPECT_FALSE(loaded(kHttpModuleName));
  EXPECT_FALSE(loaded("libcurl.so.4"));
  Text address("http://127.0.0.1:1/");  // refused
  EXPECT_EQ(http_fetch(address), Bytes());
  EXPECT_TRUE(loaded(kHttpModuleName));
  EXPECT_TRUE(loaded("libcurl.so.4"));
}

}  // namespace
}  // namespace velmora
