#include "server/store/postgres_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/store/group_commit.h"

namespace velmora::server {
namespace {

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

// Version 1: the links, each code and each long link unique.
constexpr const char* kSchemaV1 =
    "CREATE TABLE IF NOT EXISTS velmora_links ("
    "  code text PRIMARY KEY,"
    "  long_link text NOT NULL UNIQUE,"
    "  created_at timestamptz NOT NULL DEFAULT now())";

// Version 2: links can be taken down; the removals are numbered, so that every
// instance can ask for those it has not seen.
constexpr const char* kSchemaV2 =
    "ALTER TABLE velmora_links ADD COLUMN IF NOT EXISTS removed_at timestamptz;"
    "CREATE TABLE IF NOT EXISTS velmora_removals ("
    "  seq bigserial PRIMARY KEY,"
    "  code text NOT NULL)";

// The prepared statements of every connection.
constexpr const char* kInsert = "insert_link";
constexpr const char* kCodeOfLink = "code_of_link";
constexpr const char* kLinkOfCode = "link_of_code";
constexpr const char* kPing = "ping";
constexpr const char* kCount = "count_links";
constexpr const char* kRemove = "remove_link";
constexpr const char* kRemovals = "removals_since";

struct Prepared {
  const char* name;
  const char* sql;
  int parameters;
};
constexpr Prepared kStatements[] = {
    {kInsert,
     "INSERT INTO velmora_links(code, long_link) VALUES($1, $2) ON CONFLICT DO NOTHING "
     "RETURNING code",
     2},
    {kCodeOfLink, "SELECT code, removed_at IS NOT NULL FROM velmora_links WHERE long_link = $1", 1},
    {kLinkOfCode, "SELECT long_link, removed_at IS NOT NULL FROM velmora_links WHERE code = $1", 1},
    // A primary that takes writes (not a standby, not read-only).
    {kPing, "SELECT NOT pg_is_in_recovery() AND current_setting('transaction_read_only') = 'off'",
     0},
    {kCount, "SELECT count(*) FROM velmora_links", 0},
    {kRemove,
     "WITH taken AS (UPDATE velmora_links SET removed_at = now() "
     "WHERE code = $1 AND removed_at IS NULL RETURNING code) "
     "INSERT INTO velmora_removals(code) SELECT code FROM taken RETURNING seq",
     1},
    {kRemovals,
     "SELECT seq, code FROM velmora_removals WHERE seq > ($1::text)::bigint ORDER BY seq", 1},
};

// A call waits at most this long for a connection of the pool, and a lost
// connection is tried again at most this often: while the database is away,
// requests fail at once instead of each waiting for a connection attempt.
constexpr auto kPoolWait = std::chrono::seconds(5);
constexpr auto kReconnectPause = std::chrono::milliseconds(200);

std::string error_of(PGconn* connection) {
  std::string message = connection != nullptr ? PQerrorMessage(connection) : "out of memory";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// Connects with time limits that keep a call from hanging on an unreachable
// or silent database; settings in the address itself take precedence.
Connection connect(const std::string& conninfo) {
  const char* keywords[] = {"connect_timeout",
                            "tcp_user_timeout",
                            "keepalives_idle",
                            "application_name",
                            "options",
                            "dbname",
                            nullptr};
  const char* values[] = {
      "3",
      "5000",
      "5",
      "velmora-server",
      "-c statement_timeout=5000 -c lock_timeout=5000 -c client_min_messages=warning",
      conninfo.c_str(),
      nullptr};
  return Connection(PQconnectdbParams(keywords, values, 1));
}

Result execute(PGconn* connection, const char* sql) { return Result(PQexec(connection, sql)); }

bool succeeded(const Result& result) {
  const auto status = PQresultStatus(result.get());
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

void run(PGconn* connection, const char* sql, const std::string& what) {
  if (!succeeded(execute(connection, sql))) {
    throw std::runtime_error(what + ": " + error_of(connection));
  }
}

// Creates or migrates the schema inside one transaction that holds the
// advisory lock, so that only one starting instance does it.
void migrate(PGconn* connection) {
  run(connection, "BEGIN", "starting the schema update");
  try {
    run(connection,
        ("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLockKey) + ")").c_str(),
        "waiting for the schema lock");
    run(connection, "CREATE TABLE IF NOT EXISTS velmora_schema (version integer NOT NULL)",
        "creating the schema table");
    const Result version_result = execute(connection, "SELECT max(version) FROM velmora_schema");
    if (!succeeded(version_result)) {
      throw std::runtime_error("reading the schema version: " + error_of(connection));
    }
    const int version = PQgetisnull(version_result.get(), 0, 0) != 0
                            ? 0
                            : std::atoi(PQgetvalue(version_result.get(), 0, 0));
    if (version > kPostgresSchemaVersion) {
      throw std::runtime_error("the store was written by a newer velmora-server (schema version " +
                               std::to_string(version) + ")");
    }
    if (version < 1) run(connection, kSchemaV1, "creating the schema");
    if (version < 2) run(connection, kSchemaV2, "adding removals to the schema");
    if (version < kPostgresSchemaVersion) {
      run(connection, "DELETE FROM velmora_schema", "recording the schema version");
      run(connection,
          ("INSERT INTO velmora_schema(version) VALUES(" + std::to_string(kPostgresSchemaVersion) +
           ")")
              .c_str(),
          "recording the schema version");
    }
    run(connection, "COMMIT", "committing the schema");
  } catch (...) {
    execute(connection, "ROLLBACK");
    throw;
  }
}

bool prepare_all(PGconn* connection) {
  for (const auto& statement : kStatements) {
    if (!succeeded(Result(
            PQprepare(connection, statement.name, statement.sql, statement.parameters, nullptr)))) {
      return false;
    }
  }
  return true;
}

Result run_prepared(PGconn* connection, const char* name,
                    std::initializer_list<std::string_view> parameters) {
  const char* values[2] = {};
  int lengths[2] = {};
  int formats[2] = {};
  // Sent as binary values with their lengths: the binary form of text is its bytes.
  int count = 0;
  for (const auto parameter : parameters) {
    values[count] = parameter.data();
    lengths[count] = static_cast<int>(parameter.size());
    formats[count] = 1;
    ++count;
  }
  return Result(PQexecPrepared(connection, name, count, values, lengths, formats, 0));
}

// A statement with as many parameters as the values, all sent as binary text.
Result run_with(PGconn* connection, const std::string& sql,
                const std::vector<std::string_view>& parameters) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  const std::vector<int> formats(parameters.size(), 1);
  for (const auto parameter : parameters) {
    values.push_back(parameter.data());
    lengths.push_back(static_cast<int>(parameter.size()));
  }
  return Result(PQexecParams(connection, sql.c_str(), static_cast<int>(parameters.size()), nullptr,
                             values.data(), lengths.data(), formats.data(), 0));
}

// "($1, $2), ($3, $4), ..." for `rows` rows of `columns` parameters each.
std::string placeholders(std::size_t rows, std::size_t columns) {
  std::string out;
  for (std::size_t row = 0; row < rows; ++row) {
    out += row == 0 ? "(" : ", (";
    for (std::size_t column = 0; column < columns; ++column) {
      if (column > 0) out += ", ";
      out += '$';
      out += std::to_string(row * columns + column + 1);
    }
    out += ')';
  }
  return out;
}

// True when a connection that waits in the pool has something to read: the
// server ended it (a restart, an idle time-out) and said so. Its next
// statement would fail; it is made again before use instead.
bool ended_while_idle(PGconn* connection) {
  pollfd ready{PQsocket(connection), POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

std::string value_at(const Result& result) {
  return std::string(PQgetvalue(result.get(), 0, 0),
                     static_cast<std::size_t>(PQgetlength(result.get(), 0, 0)));
}

// True when the boolean column of the first row is true (text form "t").
bool is_true(const Result& result, int column) {
  return PQntuples(result.get()) > 0 && PQgetvalue(result.get(), 0, column)[0] == 't';
}

class PostgresStore final : public LinkStore {
 public:
  PostgresStore(std::string conninfo, unsigned connections)
      : conninfo_(std::move(conninfo)), slots_(connections) {
    // The first connection sets the schema up; a failure here stops the start.
    Connection first = connect(conninfo_);
    if (PQstatus(first.get()) != CONNECTION_OK) {
      throw std::runtime_error("connecting to the PostgreSQL store: " + error_of(first.get()));
    }
    migrate(first.get());
    if (!prepare_all(first.get())) {
      throw std::runtime_error("preparing the statements: " + error_of(first.get()));
    }
    warn_unless_synchronous(first.get());
    slots_[0].connection = std::move(first);
    for (std::size_t i = 0; i < slots_.size(); ++i) free_.push_back(i);
  }

  std::optional<StoredCode> code_for(std::string_view long_link,
                                     const std::function<std::string()>& draw_code) override {
    return batches_.code_for(long_link, draw_code);
  }

  LookupResult long_link_of(std::string_view code) override {
    Lease lease(*this);
    PGconn* connection = lease.get();
    if (connection == nullptr) return {Lookup::kFailed, {}};
    const Result found = run_prepared(connection, kLinkOfCode, {code});
    if (!lease.check(found)) return {Lookup::kFailed, {}};
    if (PQntuples(found.get()) == 0) return {Lookup::kUnknown, {}};
    if (is_true(found, 1)) return {Lookup::kRemoved, {}};
    return {Lookup::kFound, value_at(found)};
  }

  CodeLookup code_of(std::string_view long_link) override {
    Lease lease(*this);
    PGconn* connection = lease.get();
    if (connection == nullptr) return {Lookup::kFailed, {}};
    const Result found = run_prepared(connection, kCodeOfLink, {long_link});
    if (!lease.check(found)) return {Lookup::kFailed, {}};
    if (PQntuples(found.get()) == 0) return {Lookup::kUnknown, {}};
    if (is_true(found, 1)) return {Lookup::kRemoved, {}};
    return {Lookup::kFound, value_at(found)};
  }

  std::string health_problem() override {
    Lease lease(*this);
    PGconn* connection = lease.get();
    if (connection == nullptr) return "the database cannot be reached";
    const Result writable = run_prepared(connection, kPing, {});
    if (!lease.check(writable)) return "the database does not answer";
    if (!is_true(writable, 0)) return "the database is a standby or read-only";
    return {};
  }

  Lookup remove(std::string_view code) override {
    Lease lease(*this);
    PGconn* connection = lease.get();
    if (connection == nullptr) return Lookup::kFailed;
    const Result removed = run_prepared(connection, kRemove, {code});
    if (!lease.check(removed)) return Lookup::kFailed;
    if (PQntuples(removed.get()) == 1) return Lookup::kRemoved;
    const Result found = run_prepared(connection, kLinkOfCode, {code});
    if (!lease.check(found)) return Lookup::kFailed;
    return PQntuples(found.get()) == 0 ? Lookup::kUnknown : Lookup::kRemoved;
  }

  std::optional<Removals> removals_since(std::uint64_t after) override {
    Lease lease(*this);
    PGconn* connection = lease.get();
    if (connection == nullptr) return std::nullopt;
    const std::string from = std::to_string(after);
    const Result found = run_prepared(connection, kRemovals, {from});
    if (!lease.check(found)) return std::nullopt;
    Removals removals{{}, after};
    for (int row = 0; row < PQntuples(found.get()); ++row) {
      removals.last = std::strtoull(PQgetvalue(found.get(), row, 0), nullptr, 10);
      removals.codes.emplace_back(PQgetvalue(found.get(), row, 1),
                                  static_cast<std::size_t>(PQgetlength(found.get(), row, 1)));
    }
    return removals;
  }

  std::optional<std::uint64_t> link_count() override {
    Lease lease(*this);
    PGconn* connection = lease.get();
    if (connection == nullptr) return std::nullopt;
    const Result counted = run_prepared(connection, kCount, {});
    if (!lease.check(counted) || PQntuples(counted.get()) != 1) return std::nullopt;
    return std::strtoull(PQgetvalue(counted.get(), 0, 0), nullptr, 10);
  }

 private:
  struct Slot {
    Connection connection;
    std::chrono::steady_clock::time_point failed_at{};
    std::chrono::steady_clock::time_point next_attempt{};
  };

  // One connection of the pool for the length of a call; a connection found
  // broken is dropped and made again by a later lease.
  class Lease {
   public:
    explicit Lease(PostgresStore& store) : store_(store), index_(store.take()) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (index_ != kNone) store_.give_back(index_);
    }

    // The connection, (re)connected when needed; nullptr when the database
    // cannot be reached now.
    PGconn* get() {
      if (index_ == kNone) return nullptr;
      Slot& slot = store_.slots_[index_];
      if (slot.connection && PQstatus(slot.connection.get()) == CONNECTION_OK &&
          !ended_while_idle(slot.connection.get())) {
        return slot.connection.get();
      }
      slot.connection.reset();
      const auto now = std::chrono::steady_clock::now();
      // The pause is skipped once another connection has been made since this
      // one failed: the database is back.
      const auto last_connected = std::chrono::steady_clock::time_point(
          std::chrono::steady_clock::duration(store_.last_connected_.load()));
      if (now < slot.next_attempt && last_connected < slot.failed_at) return nullptr;
      Connection fresh = connect(store_.conninfo_);
      if (PQstatus(fresh.get()) != CONNECTION_OK || !prepare_all(fresh.get())) {
        slot.failed_at = now;
        slot.next_attempt = now + kReconnectPause;
        return nullptr;
      }
      store_.last_connected_.store(std::chrono::steady_clock::now().time_since_epoch().count());
      store_.warn_unless_synchronous(fresh.get());
      slot.connection = std::move(fresh);
      return slot.connection.get();
    }

    // True when the result is a success; otherwise a connection that is no
    // longer usable is dropped.
    bool check(const Result& result) {
      if (succeeded(result)) return true;
      Slot& slot = store_.slots_[index_];
      if (slot.connection && PQstatus(slot.connection.get()) != CONNECTION_OK) {
        slot.connection.reset();
      } else if (slot.connection) {
        // A failure on a connection that still looks fine (a statement
        // time-out, the server shutting down): make it again to be safe.
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (state == nullptr || std::string_view(state).starts_with("57") ||
            std::string_view(state).starts_with("08")) {
          slot.connection.reset();
        }
      }
      return false;
    }

   private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    PostgresStore& store_;
    std::size_t index_;
  };

  // What storing one long link came to: its code, or no code (every draw was
  // taken), or a failure of the database.
  struct Stored {
    std::optional<StoredCode> code;
    bool failed = false;
  };

  // Stores the shortenings of a batch with statements for all of them at
  // once: mostly one INSERT, which commits on its own (one round trip and one
  // commit to wait for, whatever the batch's size). When a statement fails,
  // each of the batch is stored alone, so that only those the database cannot
  // take fail.
  void write_batch(std::span<Shortening* const> batch) {
    Lease lease(*this);
    PGconn* connection = lease.get();
    if (connection == nullptr) return;  // each is told the store failed
    if (batch.size() > 1) {
      if (store_together(lease, connection, batch)) return;
      for (Shortening* one : batch) one->stored.reset();
      connection = lease.get();  // made again when it was lost
      if (connection == nullptr) return;
    }
    for (Shortening* one : batch) {
      one->stored = store_one(lease, connection, one->long_link, *one->draw_code).code;
      if (lease.get() != connection) return;  // the connection was lost: the rest fail too
    }
  }

  // One INSERT of every long link with a code drawn for it (committed when it
  // returns); one look-up of those it left out (their long link had a code:
  // stored before, by another instance, or twice in this batch; or their code
  // was taken); codes drawn again for those still without one. False when a
  // statement failed: what it was to store is not stored, and the batch is
  // stored again one by one (which finds what was stored before).
  static bool store_together(Lease& lease, PGconn* connection, std::span<Shortening* const> batch) {
    std::vector<Shortening*> pending(batch.begin(), batch.end());
    constexpr int kDraws = 16;
    for (int attempt = 0; attempt < kDraws && !pending.empty(); ++attempt) {
      std::vector<std::string> codes;
      std::vector<std::string_view> parameters;
      std::vector<std::string_view> links;
      codes.reserve(pending.size());
      for (Shortening* one : pending) codes.push_back((*one->draw_code)());
      for (std::size_t i = 0; i < pending.size(); ++i) {
        parameters.push_back(codes[i]);
        parameters.push_back(pending[i]->long_link);
        links.push_back(pending[i]->long_link);
      }
      const Result inserted = run_with(connection,
                                       "INSERT INTO velmora_links(code, long_link) VALUES " +
                                           placeholders(pending.size(), 2) +
                                           " ON CONFLICT DO NOTHING RETURNING code, long_link",
                                       parameters);
      if (!lease.check(inserted)) return false;
      // The long link each inserted code was given with.
      std::unordered_map<std::string_view, std::string_view> created;
      for (int row = 0; row < PQntuples(inserted.get()); ++row) {
        created.emplace(
            std::string_view(PQgetvalue(inserted.get(), row, 0),
                             static_cast<std::size_t>(PQgetlength(inserted.get(), row, 0))),
            std::string_view(PQgetvalue(inserted.get(), row, 1),
                             static_cast<std::size_t>(PQgetlength(inserted.get(), row, 1))));
      }
      std::vector<Shortening*> left;
      for (std::size_t i = 0; i < pending.size(); ++i) {
        // Two rows of the batch may have drawn one code, and one long link
        // may stand twice: the row inserted is the one whose pair came back
        // (once).
        const auto found = created.find(codes[i]);
        if (found != created.end() && found->second == pending[i]->long_link) {
          created.erase(found);
          pending[i]->stored = StoredCode{codes[i], true};
        } else {
          left.push_back(pending[i]);
        }
      }
      if (left.empty()) break;
      std::vector<std::string_view> left_links;
      for (Shortening* one : left) left_links.push_back(one->long_link);
      const Result existing = run_with(
          connection,
          "SELECT long_link, code, removed_at IS NOT NULL FROM velmora_links WHERE long_link IN " +
              placeholders(1, left_links.size()),
          left_links);
      if (!lease.check(existing)) return false;
      std::unordered_map<std::string_view, int> rows;
      for (int row = 0; row < PQntuples(existing.get()); ++row) {
        rows.emplace(
            std::string_view(PQgetvalue(existing.get(), row, 0),
                             static_cast<std::size_t>(PQgetlength(existing.get(), row, 0))),
            row);
      }
      pending.clear();
      for (Shortening* one : left) {
        const auto found = rows.find(one->long_link);
        if (found == rows.end()) {
          pending.push_back(one);  // its code was taken: drawn again
          continue;
        }
        const int row = found->second;
        one->stored =
            StoredCode{std::string(PQgetvalue(existing.get(), row, 1),
                                   static_cast<std::size_t>(PQgetlength(existing.get(), row, 1))),
                       false, PQgetvalue(existing.get(), row, 2)[0] == 't'};
      }
    }
    return true;
  }

  // Outside a transaction, commits on its own.
  static Stored store_one(Lease& lease, PGconn* connection, std::string_view long_link,
                          const std::function<std::string()>& draw_code) {
    constexpr int kDraws = 16;
    for (int attempt = 0; attempt < kDraws; ++attempt) {
      const std::string code = draw_code();
      const Result inserted = run_prepared(connection, kInsert, {code, long_link});
      if (!lease.check(inserted)) return {std::nullopt, true};
      if (PQntuples(inserted.get()) == 1) return {StoredCode{code, true}};
      // Either the long link has its code already (stored before, earlier in
      // this batch, or by another instance just now: the insert waited for
      // that one to commit), or the drawn code is taken.
      const Result existing = run_prepared(connection, kCodeOfLink, {long_link});
      if (!lease.check(existing)) return {std::nullopt, true};
      if (PQntuples(existing.get()) == 1) {
        return {StoredCode{value_at(existing), false, is_true(existing, 1)}};
      }
    }
    return {};
  }

  // Says once for each primary it connects to when that primary acknowledges a
  // commit before a standby has it: a failover can then lose links already
  // given out. A deployment may choose that knowingly; it is said, not refused.
  void warn_unless_synchronous(PGconn* connection) {
    const char* host = PQhost(connection);
    const char* port = PQport(connection);
    const std::string primary =
        std::string(host != nullptr ? host : "") + ":" + (port != nullptr ? port : "");
    {
      std::lock_guard lock(mutex_);
      if (primary == checked_primary_) return;
      checked_primary_ = primary;
    }
    const Result settings = execute(connection,
                                    "SELECT current_setting('synchronous_standby_names'), "
                                    "current_setting('synchronous_commit')");
    if (!succeeded(settings) || PQntuples(settings.get()) != 1) return;
    const std::string standbys = PQgetvalue(settings.get(), 0, 0);
    const std::string commit = PQgetvalue(settings.get(), 0, 1);
    if (!standbys.empty() && commit != "off" && commit != "local") return;
    std::fprintf(stderr,
                 "velmora-server: warning: the PostgreSQL primary %s does not wait for a standby "
                 "before a commit (synchronous_standby_names='%s', synchronous_commit=%s): links "
                 "given out just before a failover can be lost\n",
                 primary.c_str(), standbys.c_str(), commit.c_str());
  }

  std::size_t take() {
    std::unique_lock lock(mutex_);
    if (!available_.wait_for(lock, kPoolWait, [this] { return !free_.empty(); })) {
      return static_cast<std::size_t>(-1);
    }
    const std::size_t index = free_.back();
    free_.pop_back();
    return index;
  }

  void give_back(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(index);
    }
    available_.notify_one();
  }

  std::string conninfo_;
  std::vector<Slot> slots_;  // each used by one lease at a time
  // When a connection was last made (steady clock ticks), by any lease.
  std::atomic<std::chrono::steady_clock::rep> last_connected_{0};
  std::mutex mutex_;
  std::string checked_primary_;  // host:port of the last primary checked for replication
  std::condition_variable available_;
  std::vector<std::size_t> free_;  // indexes into slots_
  // Batches written at once, each on a connection of its own: the database
  // flushes their commits together; a quarter of the pool, so that look-ups
  // keep connections of their own.
  GroupCommit batches_{[this](std::span<Shortening* const> batch) { write_batch(batch); },
                       std::max<std::size_t>(1, slots_.size() / 4)};
};

}  // namespace

std::unique_ptr<LinkStore> open_postgres_store(const std::string& conninfo, unsigned connections) {
  return std::make_unique<PostgresStore>(conninfo, connections == 0 ? 1 : connections);
}

}  // namespace velmora::server
