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

namespace velmora::server {

struct StoredCode {
  std::string code;
  bool created = false;  // false: the long link had its code already
};

enum class Lookup { kFound, kUnknown, kFailed };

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

  // True when the store answers.
  virtual bool healthy() = 0;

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
