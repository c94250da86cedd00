// Where short links are kept. One contract for every store: the same long link
// always has the same code, a code stands for one long link, and both survive a
// restart. Safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

struct StoredCode {
  std::string code;
  bool created = false;  // false: the long link had its code already
  bool removed = false;  // its link was taken down: it is not shortened again
};

enum class Lookup { kFound, kUnknown, kRemoved, kFailed };

// Codes taken down after a point of the store's sequence of removals.
struct Removals {
  std::vector<std::string> codes;
  std::uint64_t last = 0;  // the sequence number to ask after next time
};

struct LookupResult {
  Lookup status = Lookup::kFailed;
  std::string long_link;  // when found
};

struct CodeLookup {
  Lookup status = Lookup::kFailed;
  std::string code;  // when found
};

class LinkStore {
 public:
  LinkStore() = default;
  LinkStore(const LinkStore&) = delete;
  LinkStore& operator=(const LinkStore&) = delete;
  virtual ~LinkStore() = default;

  // The code of the long link: the one it has, or else a new one from
  // draw_code, drawn again while the drawn code is taken. Two callers that
  // store the same long link at the same moment get the same code. Nothing
  // when the store fails.
  virtual std::optional<StoredCode> code_for(std::string_view long_link,
                                             const std::function<std::string()>& draw_code) = 0;

  virtual LookupResult long_link_of(std::string_view code) = 0;

  // What the store knows of the code without asking its server (a link or an
  // unknown code it remembers); nothing when only long_link_of can tell.
  virtual std::optional<LookupResult> remembered_link_of(std::string_view /*code*/) {
    return std::nullopt;
  }

  // The code the long link has, if it has one; unlike code_for, it never
  // stores the link.
  virtual CodeLookup code_of(std::string_view long_link) = 0;

  // The long link's code when the store remembers it without asking its
  // server; nothing when only code_of can tell.
  virtual std::optional<std::string> remembered_code_of(std::string_view /*long_link*/) {
    return std::nullopt;
  }

  // Why the store cannot take a write now (full, read-only, not the primary,
  // away); empty when it can.
  virtual std::string health_problem() = 0;
  bool healthy() { return health_problem().empty(); }

  // Takes the code's link down: kRemoved when it is (now or before) taken
  // down, kUnknown when there is no such code, kFailed when the store fails.
  virtual Lookup remove(std::string_view code) = 0;

  // The codes taken down after the removal numbered `after`; nothing when the
  // store fails.
  virtual std::optional<Removals> removals_since(std::uint64_t after) = 0;

  // How many links the store holds; nothing when it cannot say now.
  virtual std::optional<std::uint64_t> link_count() = 0;
};

// Opens the store named on the command line: "postgresql://..." (or
// "postgres://...") is a PostgreSQL database reached through `connections`
// pooled connections (one per event loop); "sqlite:PATH" or a plain PATH is an
// SQLite file. The schema is created or brought up to date. Throws
// std::runtime_error with a readable message when it cannot be opened.
std::unique_ptr<LinkStore> open_link_store(std::string_view location, unsigned connections = 1);

// True for the addresses of a PostgreSQL database.
bool is_postgres_location(std::string_view location);

// The location as it may be logged: a database address without its user and
// password.
std::string printable_location(std::string_view location);

}  // namespace velmora::server
