#include "server/store/sqlite_store.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <span>
#include <stdexcept>

#include "server/store/group_commit.h"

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

// Version 2: links can be taken down; the removals are numbered, so that every
// instance can ask for those it has not seen.
constexpr const char* kSchemaV2 =
    "ALTER TABLE links ADD COLUMN removed_at INTEGER;"
    "CREATE TABLE IF NOT EXISTS removals ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  code TEXT NOT NULL);";

// A store that has less room than this left cannot be trusted with a write.
constexpr unsigned long long kLeastFreeBytes = 1024 * 1024;

// A null db happens when sqlite3_open_v2 could not even allocate a handle, so no message can be
// asked of it.
std::string message_of(sqlite3* db, const std::string& what) {
  return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

// sqlite3_exec runs every ;-separated statement in the text, which the multi-statement schema
// strings and kSqlitePragmas rely on; SQLite allocates the error text, so it is freed before
// throwing.
void run(sqlite3* db, const char* sql, const std::string& what) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = what + ": " + (error != nullptr ? error : "unknown error");
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

// SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused for a long time, as every
// statement here is kept for the store's life.
Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error(message_of(db, std::string("preparing ") + sql));
  }
  return Statement(statement);
}

// A new file reports user_version 0, so it takes both migration steps.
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
  // The steps and the new version commit together, so a failure leaves the file at its old
  // version. This matters because kSchemaV2's ALTER TABLE would fail if run a second time.
  // Example: a version 1 file runs only kSchemaV2, then records 2.
  run(db, "BEGIN IMMEDIATE", "starting the schema update");
  try {
    if (version < 1) run(db, kSchemaV1, "creating the schema");
    if (version < 2) run(db, kSchemaV2, "adding removals to the schema");
    run(db, ("PRAGMA user_version=" + std::to_string(kSqliteSchemaVersion)).c_str(),
        "recording the schema version");
    run(db, "COMMIT", "committing the schema");
  } catch (...) {
    // The rollback's own result is ignored so that the first error is the one rethrown.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the step; the
// explicit size means it need not end in a NUL.
void bind_text(sqlite3_stmt* statement, int index, std::string_view value) {
  sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                    SQLITE_TRANSIENT);
}

// The text is fetched before its byte count, the order SQLite requires; a NULL column yields an
// empty string.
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
  // Resetting ends the statement's read and lets the next call start from the first row; clearing
  // the bindings keeps no value from the previous call.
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
  // folder_ is where health_problem measures free room. An empty path opens a private temporary
  // database in SQLite, which a second connection could not see, so it is treated like ":memory:".
  explicit SqliteStore(const std::string& path)
      : folder_(std::filesystem::absolute(path).parent_path().string()),
        in_memory_(path == ":memory:" || path.empty()) {
    // Migration must come before preparing, because the statements name removed_at and removals,
    // which exist only from version 2.
    db_ = open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    migrate(db_.get());
    code_of_link_ =
        prepare(db_.get(), "SELECT code, removed_at IS NOT NULL FROM links WHERE long_link = ?1");
    remove_ = prepare(db_.get(),
                      "UPDATE links SET removed_at = ?2 WHERE code = ?1 AND removed_at IS NULL");
    record_removal_ = prepare(db_.get(), "INSERT INTO removals(code) VALUES(?1)");
    is_removed_ = prepare(db_.get(), "SELECT removed_at IS NOT NULL FROM links WHERE code = ?1");
    insert_ = prepare(db_.get(),
                      "INSERT INTO links(code, long_link, created_at) VALUES(?1, ?2, ?3) "
                      "ON CONFLICT(long_link) DO NOTHING");
    // Look-ups have a connection of their own: in write-ahead mode they read
    // while a writer (this one, or another process) holds the write lock. A
    // database in memory is one connection's alone.
    if (!in_memory_) reader_ = open(path, SQLITE_OPEN_READONLY);
    sqlite3* reads = reader_ ? reader_.get() : db_.get();
    link_of_code_ =
        prepare(reads, "SELECT long_link, removed_at IS NOT NULL FROM links WHERE code = ?1");
    count_ = prepare(reads, "SELECT count(*) FROM links");
    removals_ = prepare(reads, "SELECT seq, code FROM removals WHERE seq > ?1 ORDER BY seq");
  }

  std::optional<StoredCode> code_for(std::string_view long_link,
                                     const std::function<std::string()>& draw_code) override {
    // batches_ passes the collected shortenings to write_batch, which fills each one's stored
    // result.
    return batches_.code_for(long_link, draw_code);
  }

  LookupResult long_link_of(std::string_view code) override {
    // Taking the same mutex that guards the connection the statement was prepared on is what keeps
    // two threads off one statement.
    std::lock_guard lock(reader_ ? reader_mutex_ : mutex_);
    Use select(link_of_code_.get());
    bind_text(select.get(), 1, code);
    const int stepped = sqlite3_step(select.get());
    if (stepped == SQLITE_ROW) {
      if (sqlite3_column_int(select.get(), 1) != 0) return {Lookup::kRemoved, {}};
      return {Lookup::kFound, column_text(select.get(), 0)};
    }
    // Any other step result, such as busy after the 5000 ms timeout, is kFailed rather than
    // unknown.
    return {stepped == SQLITE_DONE ? Lookup::kUnknown : Lookup::kFailed, {}};
  }

  CodeLookup code_of(std::string_view long_link) override {
    // code_of_link_ lives on the writing connection, so this waits for any batch being written.
    std::lock_guard lock(mutex_);
    Use select(code_of_link_.get());
    bind_text(select.get(), 1, long_link);
    const int stepped = sqlite3_step(select.get());
    if (stepped == SQLITE_ROW) {
      if (sqlite3_column_int(select.get(), 1) != 0) return {Lookup::kRemoved, {}};
      return {Lookup::kFound, column_text(select.get(), 0)};
    }
    return {stepped == SQLITE_DONE ? Lookup::kUnknown : Lookup::kFailed, {}};
  }

  // A write can begin, on a file system that is writable and not full.
  std::string health_problem() override {
    // A database in memory has no file system to check.
    if (!in_memory_) {
      struct statvfs room {};
      if (statvfs(folder_.c_str(), &room) != 0) return "the store's folder cannot be read";
      if ((room.f_flag & ST_RDONLY) != 0) return "the store's file system is read-only";
      // Example: 200 free blocks of 4096 bytes is 819200 bytes, below 1048576, so the store is
      // reported full.
      if (static_cast<unsigned long long>(room.f_bavail) * room.f_frsize < kLeastFreeBytes) {
        return "the store's file system is full";
      }
    }
    std::lock_guard lock(mutex_);
    // Taking the write lock proves that a writer could start now; the rollback then releases it
    // without writing anything.
    if (sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return message_of(db_.get(), "the store cannot begin a write");
    }
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return {};
  }

  Lookup remove(std::string_view code) override {
    std::lock_guard lock(mutex_);
    // The transaction makes the takedown and its numbered removal commit together or not at all.
    if (sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return Lookup::kFailed;
    }
    Lookup result = Lookup::kFailed;
    {
      Use update(remove_.get());
      bind_text(update.get(), 1, code);
      sqlite3_bind_int64(update.get(), 2,
                         std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
      if (sqlite3_step(update.get()) == SQLITE_DONE) {
        // The UPDATE skips rows already taken down, so one changed row means this call took the
        // link down, and only then is a removal numbered. Repeated calls therefore add one removal
        // at most.
        if (sqlite3_changes(db_.get()) == 1) {
          Use record(record_removal_.get());
          bind_text(record.get(), 1, code);
          if (sqlite3_step(record.get()) == SQLITE_DONE) result = Lookup::kRemoved;
        } else {
          Use check(is_removed_.get());
          bind_text(check.get(), 1, code);
          const int stepped = sqlite3_step(check.get());
          // Zero changes with a row present means it was already removed; with no row, the code
          // was never stored.
          if (stepped == SQLITE_ROW) result = Lookup::kRemoved;  // taken down before
          if (stepped == SQLITE_DONE) result = Lookup::kUnknown;
        }
      }
    }
    // Results that wrote nothing still commit, to end the transaction; a failed commit turns any
    // result into kFailed.
    const bool committed =
        sqlite3_exec(db_.get(), result == Lookup::kFailed ? "ROLLBACK" : "COMMIT", nullptr, nullptr,
                     nullptr) == SQLITE_OK;
    return committed ? result : Lookup::kFailed;
  }

  std::optional<Removals> removals_since(std::uint64_t after) override {
    std::lock_guard lock(reader_ ? reader_mutex_ : mutex_);
    Use select(removals_.get());
    sqlite3_bind_int64(select.get(), 1, static_cast<sqlite3_int64>(after));
    // last starts at `after`, so an empty answer gives the caller back its own cursor. Example:
    // after 5 with rows 6 and 8 yields two codes and last 8.
    Removals removals{{}, after};
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(select.get())) == SQLITE_ROW) {
      removals.last = static_cast<std::uint64_t>(sqlite3_column_int64(select.get(), 0));
      removals.codes.push_back(column_text(select.get(), 1));
    }
    // An error in the middle of the scan drops the partial list instead of returning it.
    if (stepped != SQLITE_DONE) return std::nullopt;
    return removals;
  }

  std::optional<std::uint64_t> link_count() override {
    std::lock_guard lock(reader_ ? reader_mutex_ : mutex_);
    Use count(count_.get());
    if (sqlite3_step(count.get()) != SQLITE_ROW) return std::nullopt;
    return static_cast<std::uint64_t>(sqlite3_column_int64(count.get(), 0));
  }

 private:
  // What storing one long link came to: its code, or no code (every draw was
  // taken), or a failure of the store.
  struct Stored {
    std::optional<StoredCode> code;
    bool failed = false;
  };

  // Stores the shortenings of a batch in one transaction; when that fails,
  // each is stored alone, so that only those the store cannot take fail.
  void write_batch(std::span<Shortening* const> batch) {
    // A single shortening skips the transaction, since store_one commits on its own in autocommit
    // mode.
    std::lock_guard lock(mutex_);
    if (batch.size() > 1) {
      if (sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        bool failed = false;
        for (Shortening* one : batch) {
          Stored stored = store_one(one->long_link, *one->draw_code);
          // Results set before the failure are not kept: the fallback below overwrites every one.
          if (stored.failed) {
            failed = true;
            break;
          }
          one->stored = std::move(stored.code);
        }
        if (!failed && sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
          return;
        }
        // A failed COMMIT may leave the transaction open, or SQLite may already have rolled it
        // back after an error; autocommit being off means it is still open.
        if (sqlite3_get_autocommit(db_.get()) == 0) {
          sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
      }
    }
    // The fallback is also taken when BEGIN fails, so every shortening still gets a result.
    for (Shortening* one : batch) one->stored = store_one(one->long_link, *one->draw_code).code;
  }

  // Called with the mutex held; commits on its own outside a transaction.
  // Most links are new: try to store first, and look up only when the long
  // link turns out to be there already.
  Stored store_one(std::string_view long_link, const std::function<std::string()>& draw_code) {
    // After 16 drawn codes that were all taken, the result is no code and no failure.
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
        // One changed row means this draw was stored; the second field is true here, while
        // stored_code gives false.
        if (sqlite3_changes(db_.get()) == 1) return {StoredCode{code, true}};
        // The long link has its code already (stored before, earlier in this
        // batch, or by another writer just now).
        auto existing = stored_code(long_link);
        return {existing, !existing.has_value()};
      }
      // ON CONFLICT(long_link) DO NOTHING turns a known long link into DONE with no change. A
      // taken code still breaks links_code and, with extended codes on, gives
      // SQLITE_CONSTRAINT_UNIQUE; any other error fails at once.
      if (stepped != SQLITE_CONSTRAINT_UNIQUE) return {std::nullopt, true};
      // The drawn code is taken: draw again.
    }
    return {};
  }

  // Called with the mutex held.
  std::optional<StoredCode> stored_code(std::string_view long_link) {
    Use select(code_of_link_.get());
    bind_text(select.get(), 1, long_link);
    if (sqlite3_step(select.get()) != SQLITE_ROW) return std::nullopt;
    // The third field comes from removed_at IS NOT NULL, so a removed link is still returned with
    // its code.
    return StoredCode{column_text(select.get(), 0), false,
                      sqlite3_column_int(select.get(), 1) != 0};
  }

  static Database open(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOMUTEX drops SQLite's own per-connection locking; the store's mutexes serialize
    // each connection instead.
    const int opened = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is owned before checking the result, because SQLite may return one even when
    // opening fails, and it must still be closed.
    Database database(db);
    if (opened != SQLITE_OK) throw std::runtime_error(message_of(db, "opening " + path));
    // Extended result codes are what let store_one tell SQLITE_CONSTRAINT_UNIQUE from other
    // errors.
    sqlite3_extended_result_codes(db, 1);
    run(db, kSqlitePragmas, "setting up " + path);
    return database;
  }

  std::string folder_;
  bool in_memory_;
  std::mutex mutex_;  // the writing connection's
  Database db_;
  std::mutex reader_mutex_;
  Database reader_;  // null: db_ reads too
  // The statements are declared after both connections, so they are finalized before the
  // connections close.
  Statement code_of_link_;
  Statement link_of_code_;
  Statement insert_;
  Statement remove_;
  Statement record_removal_;
  Statement is_removed_;
  Statement count_;
  Statement removals_;
  // Declared last, batches_ is built after everything its callback uses and destroyed before it.
  GroupCommit batches_{[this](std::span<Shortening* const> batch) { write_batch(batch); }};
};

}  // namespace

std::unique_ptr<LinkStore> open_sqlite_store(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace velmora::server
