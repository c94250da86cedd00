#include "server/store/sqlite_store.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <stdexcept>

namespace velmora::server {
namespace {

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Version 1: the links, each code and each long link unique.
constexpr const char* kSchemaV1 =
    "CREATE TABLE IF NOT EXISTS links ("
    "  code TEXT NOT NULL,"
    "  long_link TEXT NOT NULL,"
    "  created_at INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS links_code ON links(code);"
    "CREATE UNIQUE INDEX IF NOT EXISTS links_long_link ON links(long_link);";

std::string message_of(sqlite3* db, const std::string& what) {
  return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

void run(sqlite3* db, const char* sql, const std::string& what) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = what + ": " + (error != nullptr ? error : "unknown error");
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error(message_of(db, std::string("preparing ") + sql));
  }
  return Statement(statement);
}

int schema_version(sqlite3* db) {
  Statement statement = prepare(db, "PRAGMA user_version");
  return sqlite3_step(statement.get()) == SQLITE_ROW ? sqlite3_column_int(statement.get(), 0) : 0;
}

// Brings the schema from whatever version the file has to this build's.
void migrate(sqlite3* db) {
  const int version = schema_version(db);
  if (version > kSqliteSchemaVersion) {
    throw std::runtime_error("the store was written by a newer velmora-server (schema version " +
                             std::to_string(version) + ")");
  }
  run(db, "BEGIN IMMEDIATE", "starting the schema update");
  try {
    if (version < 1) run(db, kSchemaV1, "creating the schema");
    run(db, ("PRAGMA user_version=" + std::to_string(kSqliteSchemaVersion)).c_str(),
        "recording the schema version");
    run(db, "COMMIT", "committing the schema");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void bind_text(sqlite3_stmt* statement, int index, std::string_view value) {
  sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                    SQLITE_TRANSIENT);
}

std::string column_text(sqlite3_stmt* statement, int index) {
  const auto* bytes = sqlite3_column_text(statement, index);
  const int size = sqlite3_column_bytes(statement, index);
  return bytes == nullptr
             ? std::string()
             : std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

// Resets the statement when the scope ends, whatever happened.
class Use {
 public:
  explicit Use(sqlite3_stmt* statement) : statement_(statement) {}
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  ~Use() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

class SqliteStore final : public LinkStore {
 public:
  explicit SqliteStore(const std::string& path) {
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(db);
    if (opened != SQLITE_OK) throw std::runtime_error(message_of(db, "opening " + path));
    sqlite3_extended_result_codes(db, 1);
    run(db, kSqlitePragmas, "setting up " + path);
    migrate(db);
    code_of_link_ = prepare(db, "SELECT code FROM links WHERE long_link = ?1");
    link_of_code_ = prepare(db, "SELECT long_link FROM links WHERE code = ?1");
    insert_ = prepare(db,
                      "INSERT INTO links(code, long_link, created_at) VALUES(?1, ?2, ?3) "
                      "ON CONFLICT(long_link) DO NOTHING");
    ping_ = prepare(db, "SELECT count(*) FROM links WHERE rowid = 0");
    count_ = prepare(db, "SELECT count(*) FROM links");
  }

  std::optional<StoredCode> code_for(std::string_view long_link,
                                     const std::function<std::string()>& draw_code) override {
    std::lock_guard lock(mutex_);
    // Most links are new: try to store first, and look up only when the long
    // link turns out to be there already.
    constexpr int kDraws = 16;
    for (int attempt = 0; attempt < kDraws; ++attempt) {
      const std::string code = draw_code();
      Use insert(insert_.get());
      bind_text(insert.get(), 1, code);
      bind_text(insert.get(), 2, long_link);
      sqlite3_bind_int64(insert.get(), 3,
                         std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
      const int stepped = sqlite3_step(insert.get());
      if (stepped == SQLITE_DONE) {
        if (sqlite3_changes(db_.get()) == 1) return StoredCode{code, true};
        // The long link has its code already (stored before, or by another
        // writer just now).
        if (auto existing = stored_code(long_link)) return StoredCode{*existing, false};
        return std::nullopt;
      }
      if (stepped != SQLITE_CONSTRAINT_UNIQUE) return std::nullopt;
      // The drawn code is taken: draw again.
    }
    return std::nullopt;
  }

  LookupResult long_link_of(std::string_view code) override {
    std::lock_guard lock(mutex_);
    Use select(link_of_code_.get());
    bind_text(select.get(), 1, code);
    const int stepped = sqlite3_step(select.get());
    if (stepped == SQLITE_ROW) return {Lookup::kFound, column_text(select.get(), 0)};
    return {stepped == SQLITE_DONE ? Lookup::kUnknown : Lookup::kFailed, {}};
  }

  CodeLookup code_of(std::string_view long_link) override {
    std::lock_guard lock(mutex_);
    Use select(code_of_link_.get());
    bind_text(select.get(), 1, long_link);
    const int stepped = sqlite3_step(select.get());
    if (stepped == SQLITE_ROW) return {Lookup::kFound, column_text(select.get(), 0)};
    return {stepped == SQLITE_DONE ? Lookup::kUnknown : Lookup::kFailed, {}};
  }

  bool healthy() override {
    std::lock_guard lock(mutex_);
    Use ping(ping_.get());
    return sqlite3_step(ping.get()) == SQLITE_ROW;
  }

  std::optional<std::uint64_t> link_count() override {
    std::lock_guard lock(mutex_);
    Use count(count_.get());
    if (sqlite3_step(count.get()) != SQLITE_ROW) return std::nullopt;
    return static_cast<std::uint64_t>(sqlite3_column_int64(count.get(), 0));
  }

 private:
  // Called with the mutex held.
  std::optional<std::string> stored_code(std::string_view long_link) {
    Use select(code_of_link_.get());
    bind_text(select.get(), 1, long_link);
    if (sqlite3_step(select.get()) != SQLITE_ROW) return std::nullopt;
    return column_text(select.get(), 0);
  }

  std::mutex mutex_;
  Database db_;
  Statement code_of_link_;
  Statement link_of_code_;
  Statement insert_;
  Statement ping_;
  Statement count_;
};

}  // namespace

std::unique_ptr<LinkStore> open_sqlite_store(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace velmora::server
