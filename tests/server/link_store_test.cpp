// One suite for the contract of every LinkStore; each store runs it through a
// factory that can also reopen what it made.
#include "server/store/link_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "postgres_cluster.h"
#include "server/store/codes.h"
#include "server/store/link_cache.h"
#include "server/store/postgres_store.h"
#include "server/store/sqlite_store.h"

namespace velmora::server {
namespace {

struct StoreFactory {
  const char* name;
  // A location fresh for each test, in the test's own folder.
  std::function<std::string(const std::filesystem::path& folder, const std::string& test)> fresh;
  // Opens the store at the location; opening it again gives the same data.
  std::function<std::unique_ptr<LinkStore>(const std::string& location)> open;
};

void PrintTo(const StoreFactory& factory, std::ostream* out) { *out << factory.name; }

std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

class LinkStoreContract : public ::testing::TestWithParam<StoreFactory> {
 protected:
  void SetUp() override {
    // One folder, removed whole at the end: the test's name has a '/'.
    std::string folder_name = "velmora-store-" + std::to_string(::getpid()) + "-" + test_name();
    std::replace(folder_name.begin(), folder_name.end(), '/', '-');
    folder_ = std::filesystem::temp_directory_path() / folder_name;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    location_ = GetParam().fresh(folder_, test_name());
    ASSERT_FALSE(location_.empty()) << "no store to test: " << testing::shared_postgres().error();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::unique_ptr<LinkStore> open() const { return GetParam().open(location_); }

  std::filesystem::path folder_;
  std::string location_;
};

std::string sqlite_file(const std::filesystem::path& folder, const std::string&) {
  return (folder / "links.sqlite3").string();
}

// A database of its own for each test, named after it.
std::string postgres_database(const std::filesystem::path&, const std::string& test) {
  std::string name;
  for (const char c : test.substr(0, 50)) {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  auto& cluster = testing::shared_postgres();
  return cluster.ok() ? cluster.create_database(name) : std::string();
}

const std::string kLink = "http://127.0.0.1:8080/qingrenjie/1314.asp?lx=%41&cl=%42";

TEST_P(LinkStoreContract, TheSameLongLinkKeepsItsCode) {
  auto store = open();
  const auto first = store->code_for(kLink, draw_code);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->created);
  EXPECT_TRUE(is_code(first->code));
  const auto second = store->code_for(kLink, draw_code);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->created);
  EXPECT_EQ(second->code, first->code);
  const auto other = store->code_for(kLink + "x", draw_code);
  ASSERT_TRUE(other);
  EXPECT_NE(other->code, first->code);
}

TEST_P(LinkStoreContract, ACodeLeadsToItsLongLinkAndUnknownCodesToNothing) {
  auto store = open();
  const auto stored = store->code_for(kLink, draw_code);
  ASSERT_TRUE(stored);
  const LookupResult found = store->long_link_of(stored->code);
  EXPECT_EQ(found.status, Lookup::kFound);
  EXPECT_EQ(found.long_link, kLink);
  EXPECT_EQ(store->long_link_of("zzzzzzz").status, Lookup::kUnknown);
  EXPECT_TRUE(store->healthy());
}

TEST_P(LinkStoreContract, ALongLinksCodeIsLookedUpWithoutStoringIt) {
  auto store = open();
  EXPECT_EQ(store->code_of(kLink).status, Lookup::kUnknown);
  EXPECT_EQ(store->code_of(kLink).status, Lookup::kUnknown) << "looking up stored nothing";
  EXPECT_EQ(store->link_count(), 0U);
  const auto stored = store->code_for(kLink, draw_code);
  ASSERT_TRUE(stored);
  const CodeLookup found = store->code_of(kLink);
  EXPECT_EQ(found.status, Lookup::kFound);
  EXPECT_EQ(found.code, stored->code);
  EXPECT_EQ(store->code_of(kLink + "x").status, Lookup::kUnknown);
  // A store that remembers codes knows this one from memory now; the others
  // never claim to.
  const auto remembered = store->remembered_code_of(kLink);
  if (remembered) {
    EXPECT_EQ(*remembered, stored->code);
  }
  EXPECT_EQ(std::string(GetParam().name).starts_with("cached_"), remembered.has_value());
  EXPECT_FALSE(store->remembered_code_of(kLink + "x"));
}

TEST_P(LinkStoreContract, ATakenCodeIsDrawnAgain) {
  auto store = open();
  ASSERT_TRUE(store->code_for(kLink, [] { return std::string("AAAAAAA"); }));
  int draws = 0;
  const auto next = store->code_for(
      kLink + "2", [&] { return ++draws == 1 ? std::string("AAAAAAA") : std::string("BBBBBBB"); });
  ASSERT_TRUE(next);
  EXPECT_EQ(next->code, "BBBBBBB");
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(store->long_link_of("AAAAAAA").long_link, kLink);
}

TEST_P(LinkStoreContract, LinksSurviveReopening) {
  std::string code;
  {
    auto store = open();
    code = store->code_for(kLink, draw_code).value().code;
  }
  auto reopened = open();
  EXPECT_EQ(reopened->long_link_of(code).long_link, kLink);
  EXPECT_EQ(reopened->code_for(kLink, draw_code).value().code, code);
}

TEST_P(LinkStoreContract, TwoStoresShorteningTheSameLinkAtOnceAgree) {
  auto a = open();
  auto b = open();
  constexpr int kLinks = 50;
  std::vector<std::string> codes_a(kLinks);
  std::vector<std::string> codes_b(kLinks);
  std::atomic<bool> go{false};
  auto run = [&](LinkStore& store, std::vector<std::string>& codes) {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kLinks; ++i) {
      codes[static_cast<std::size_t>(i)] =
          store.code_for(kLink + std::to_string(i), draw_code).value_or(StoredCode{}).code;
    }
  };
  std::thread ta(run, std::ref(*a), std::ref(codes_a));
  std::thread tb(run, std::ref(*b), std::ref(codes_b));
  go.store(true);
  ta.join();
  tb.join();
  EXPECT_EQ(codes_a, codes_b);
  EXPECT_EQ(std::set<std::string>(codes_a.begin(), codes_a.end()).size(),
            static_cast<std::size_t>(kLinks));
}

// Shortenings that arrive together are committed together. A first
// shortening holds the writer (its draw waits) until every one of `links`
// waits behind it, so that they make the next batch; `mid_batch` runs while
// the first of them is being drawn for, inside that batch's transaction.
struct BatchRun {
  std::vector<std::optional<StoredCode>> answers;
  bool batched = false;  // some code was drawn by another caller's thread
};

BatchRun shorten_as_one_batch(LinkStore& store, const std::vector<std::string>& links,
                              const std::function<std::string(std::size_t, int)>& draw,
                              const std::function<void()>& mid_batch = {}) {
  BatchRun run;
  run.answers.resize(links.size());
  std::atomic<bool> plug_drawing{false};
  std::atomic<bool> all_waiting{false};
  std::atomic<bool> batched{false};
  std::thread plug([&] {
    store.code_for(kLink + "&plug", [&] {
      plug_drawing.store(true);
      while (!all_waiting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return draw_code();
    });
  });
  while (!plug_drawing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> first_drawn{false};
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < links.size(); ++i) {
    callers.emplace_back([&, i] {
      const auto caller = std::this_thread::get_id();
      int draws = 0;
      run.answers[i] = store.code_for(links[i], [&, i] {
        if (std::this_thread::get_id() != caller) batched.store(true);
        if (mid_batch && !first_drawn.exchange(true)) mid_batch();
        return draw(i, draws++);
      });
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all wait behind the plug
  all_waiting.store(true);
  plug.join();
  for (auto& caller : callers) caller.join();
  run.batched = batched.load();
  return run;
}

// The code of a caller: one of its own unless the case says otherwise.
std::string own_code(std::size_t caller, int draw) {
  std::string code = "Bat" + std::to_string(caller) + "x" + std::to_string(draw);
  code.resize(kCodeLength, 'z');
  return code;
}

TEST_P(LinkStoreContract, ABatchWithOneLongLinkTwiceGivesItOneCode) {
  auto store = open();
  const std::vector<std::string> links = {kLink + "&a", kLink + "&b", kLink + "&a", kLink + "&c",
                                          kLink + "&a"};
  const BatchRun run = shorten_as_one_batch(*store, links, own_code);
  EXPECT_TRUE(run.batched);
  std::set<std::string> codes;
  for (std::size_t i = 0; i < links.size(); ++i) {
    ASSERT_TRUE(run.answers[i]) << i;
    EXPECT_EQ(run.answers[i]->code, run.answers[links[i] == links[0] ? 0 : i]->code) << i;
    codes.insert(run.answers[i]->code);
  }
  EXPECT_EQ(codes.size(), 3U);
  auto reopened = open();
  for (std::size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(reopened->long_link_of(run.answers[i]->code).long_link, links[i]) << i;
  }
}

TEST_P(LinkStoreContract, ABatchWhoseCodesCollideDrawsAgainForEach) {
  auto store = open();
  ASSERT_TRUE(store->code_for(kLink, [] { return std::string("Taken22"); }));
  const std::vector<std::string> links = {kLink + "&a", kLink + "&b", kLink + "&c"};
  // Every caller first draws the code taken before, then one the others draw
  // too: only one of them can have it.
  const BatchRun run = shorten_as_one_batch(*store, links, [](std::size_t caller, int draw) {
    if (draw == 0) return std::string("Taken22");
    if (draw == 1) return std::string("Shared2");
    return own_code(caller, draw);
  });
  EXPECT_TRUE(run.batched);
  std::set<std::string> codes;
  for (std::size_t i = 0; i < links.size(); ++i) {
    ASSERT_TRUE(run.answers[i]) << i;
    EXPECT_TRUE(run.answers[i]->created) << i;
    codes.insert(run.answers[i]->code);
    EXPECT_EQ(store->long_link_of(run.answers[i]->code).long_link, links[i]) << i;
  }
  EXPECT_EQ(codes.size(), links.size());
  EXPECT_TRUE(codes.contains("Shared2"));
  EXPECT_FALSE(codes.contains("Taken22"));
}

// A long link the database refuses (a trigger of the test's own) fails the
// batch's transaction: it alone is told the store failed; the others are
// stored all the same.
TEST_P(LinkStoreContract, ABatchWithALinkTheDatabaseRefusesFailsOnlyThatLink) {
  auto store = open();
  ASSERT_TRUE(store->code_for(kLink, draw_code));  // the schema is there
  const bool postgres = std::string(GetParam().name).find("postgres") != std::string::npos;
  if (postgres) {
    const std::string database = location_.substr(location_.find("///") + 3,
                                                  location_.find('?') - location_.find("///") - 3);
    ASSERT_TRUE(testing::shared_postgres().execute(
        database,
        "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.long_link LIKE '%refused%' THEN RAISE EXCEPTION 'refused'; END IF; "
        "RETURN NEW; END $$; CREATE TRIGGER refuse BEFORE INSERT ON velmora_links "
        "FOR EACH ROW EXECUTE FUNCTION refuse()"));
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(location_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON links "
                           "WHEN NEW.long_link LIKE '%refused%' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const std::vector<std::string> links = {kLink + "&a", kLink + "&refused", kLink + "&c"};
  const BatchRun run = shorten_as_one_batch(*store, links, own_code);
  EXPECT_TRUE(run.batched);
  EXPECT_FALSE(run.answers[1]);
  for (const std::size_t i : {0U, 2U}) {
    ASSERT_TRUE(run.answers[i]) << i;
    EXPECT_EQ(open()->long_link_of(run.answers[i]->code).long_link, links[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, LinkStoreContract,
    ::testing::Values(
        StoreFactory{
            "sqlite", sqlite_file,
            [](const std::string& location) { return open_link_store("sqlite:" + location); }},
        StoreFactory{"cached_sqlite", sqlite_file,
                     [](const std::string& location) {
                       return std::unique_ptr<LinkStore>(
                           std::make_unique<CachedLinkStore>(open_link_store(location), 4));
                     }},
        StoreFactory{"postgresql", postgres_database,
                     [](const std::string& location) { return open_link_store(location, 4); }},
        StoreFactory{"cached_postgresql", postgres_database,
                     [](const std::string& location) {
                       return std::unique_ptr<LinkStore>(
                           std::make_unique<CachedLinkStore>(open_link_store(location, 2), 4));
                     }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// What only the SQLite file shows: its settings and its schema version.
TEST(SqliteStore, WritesAheadAndRecordsItsSchemaVersion) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("velmora-schema-" + std::to_string(::getpid()) + ".sqlite3"))
                               .string();
  std::filesystem::remove(path);
  open_sqlite_store(path).reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  auto scalar = [db](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    sqlite3_step(statement);
    std::string value(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return value;
  };
  EXPECT_EQ(scalar("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar("PRAGMA user_version"), std::to_string(kSqliteSchemaVersion));
  EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql LIKE "
                   "'CREATE UNIQUE INDEX%'"),
            "2");
  // A file from a newer service is refused, not damaged.
  sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_THROW(open_sqlite_store(path), std::runtime_error);
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
}

// What only the PostgreSQL store shows: instances starting together agree on
// the schema, a newer schema is refused, and an unreachable database makes calls
// fail at once and is used again when it is back.
TEST(PostgresStore, InstancesStartingTogetherShareOneSchema) {
  auto& cluster = testing::shared_postgres();
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  const std::string location = cluster.create_database("schema_race");
  ASSERT_FALSE(location.empty());
  constexpr int kInstances = 8;
  std::vector<std::unique_ptr<LinkStore>> stores(kInstances);
  std::vector<std::string> errors(kInstances);
  std::vector<std::thread> starting;
  for (int i = 0; i < kInstances; ++i) {
    starting.emplace_back([&, i] {
      try {
        stores[static_cast<std::size_t>(i)] = open_link_store(location, 1);
      } catch (const std::exception& error) {
        errors[static_cast<std::size_t>(i)] = error.what();
      }
    });
  }
  for (auto& thread : starting) thread.join();
  for (int i = 0; i < kInstances; ++i) {
    EXPECT_EQ(errors[static_cast<std::size_t>(i)], "") << "instance " << i;
  }
  ASSERT_TRUE(stores[0]);
  const auto code = stores[0]->code_for(kLink, draw_code);
  ASSERT_TRUE(code);
  EXPECT_EQ(stores[kInstances - 1]->long_link_of(code->code).long_link, kLink);

  // A database written by a newer service is refused, not changed.
  ASSERT_TRUE(cluster.create_database("schema_newer").size());
  { auto store = open_link_store(cluster.address("schema_newer"), 1); }
  ASSERT_TRUE(cluster.execute("schema_newer", "UPDATE velmora_schema SET version = 99"));
  EXPECT_THROW(open_link_store(cluster.address("schema_newer"), 1), std::runtime_error);
}

TEST(PostgresStore, CallsFailAtOnceWhileTheDatabaseIsDownAndWorkWhenItIsBack) {
  auto& cluster = testing::shared_postgres();
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  const std::string location = cluster.create_database("outage");
  ASSERT_FALSE(location.empty());
  auto store = open_link_store(location, 2);
  const auto before = store->code_for(kLink, draw_code);
  ASSERT_TRUE(before);

  ASSERT_TRUE(cluster.stop());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(store->healthy());
  EXPECT_FALSE(store->code_for(kLink + "down", draw_code));
  EXPECT_EQ(store->long_link_of(before->code).status, Lookup::kFailed);
  EXPECT_EQ(store->code_of(kLink).status, Lookup::kFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

  ASSERT_TRUE(cluster.start());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!store->healthy() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(store->healthy());
  // Every connection of the pool is made again, not only the first.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(store->long_link_of(before->code).long_link, kLink) << i;
  }
  EXPECT_TRUE(store->code_for(kLink + "back", draw_code));
}

// The database stops in the middle of a batch: its shortenings are told the
// store failed, and none that was answered with a code is missing after.
TEST(PostgresStore, ABatchCutByTheDatabaseStoppingLosesNoAnsweredLink) {
  auto& cluster = testing::shared_postgres();
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  const std::string location = cluster.create_database("batch_outage");
  ASSERT_FALSE(location.empty());
  auto store = open_link_store(location, 2);
  const std::vector<std::string> links = {kLink + "&a", kLink + "&b", kLink + "&c"};
  bool stopped = false;
  const BatchRun run =
      shorten_as_one_batch(*store, links, own_code, [&] { stopped = cluster.stop(); });
  ASSERT_TRUE(stopped);
  // The writer stopped at its first draw, before drawing for the others: no
  // insert of the batch met a running database.
  for (std::size_t i = 0; i < links.size(); ++i) EXPECT_FALSE(run.answers[i]) << i;
  ASSERT_TRUE(cluster.start());
  auto reopened = open_link_store(location, 1);
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (run.answers[i]) {
      EXPECT_EQ(reopened->long_link_of(run.answers[i]->code).long_link, links[i]) << i;
    } else {
      EXPECT_NE(reopened->code_of(links[i]).status, Lookup::kFailed) << i;
    }
  }
}

// A restart ends the connections that wait in the pool; the first call after
// it finds its connection made again, not a failure.
TEST(PostgresStore, AConnectionEndedByARestartIsMadeAgainBeforeItsNextCall) {
  auto& cluster = testing::shared_postgres();
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  const std::string location = cluster.create_database("restart");
  ASSERT_FALSE(location.empty());
  auto store = open_link_store(location, 1);
  const auto stored = store->code_for(kLink, draw_code);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(cluster.stop());
  ASSERT_TRUE(cluster.start());
  EXPECT_EQ(store->long_link_of(stored->code).long_link, kLink);
}

}  // namespace
}  // namespace velmora::server
