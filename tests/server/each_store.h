// A test run once with each store: "sqlite", a file in a folder of the test's
// own, and "postgresql", a fresh database of the tests' shared cluster.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "postgres_cluster.h"

namespace velmora::testing {

class EachStore : public ::testing::TestWithParam<std::string> {
 protected:
  explicit EachStore(std::string name) : name_(std::move(name)) {}

  void SetUp() override {
    // One folder, removed whole at the end: the test's name has a '/' before
    // its store's.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');
    folder_ = std::filesystem::temp_directory_path() /
              ("velmora-" + name_ + "-" + std::to_string(::getpid()) + "-" + test);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    if (GetParam() == "sqlite") {
      store_ = (folder_ / "links.sqlite3").string();
    } else {
      auto& cluster = shared_postgres();
      ASSERT_TRUE(cluster.ok()) << cluster.error();
      store_ = cluster.create_database(name_);
      ASSERT_FALSE(store_.empty());
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::string store_;  // what --store is given

 private:
  std::string name_;
};

}  // namespace velmora::testing
