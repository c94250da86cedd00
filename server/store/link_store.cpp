/*
 * Opens the store named by a location string and renders a location for logs.
 */
#include "server/store/link_store.h"

#include <stdexcept>
#include <string>

#include "server/store/postgres_store.h"
#include "server/store/sqlite_store.h"

namespace velmora::server {

bool is_postgres_location(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string printable_location(std::string_view location) {
  if (!is_postgres_location(location)) return std::string(location);
  // The parameters after '?' may hold a password too: they are left out.
  location = location.substr(0, location.find('?'));
  const auto scheme_end = location.find("://") + 3;
  const auto at = location.substr(0, location.find('/', scheme_end)).rfind('@');
  // No '@' before the path: there is no user to drop.
  if (at == std::string_view::npos || at < scheme_end) return std::string(location);
  return std::string(location.substr(0, scheme_end)) + std::string(location.substr(at + 1));
}

std::unique_ptr<LinkStore> open_link_store(std::string_view location, unsigned connections) {
  if (is_postgres_location(location)) {
    // Zero connections is taken as one.
    return open_postgres_store(std::string(location), connections == 0 ? 1 : connections);
  }
  constexpr std::string_view sqlite_prefix = "sqlite:";
  if (location.starts_with(sqlite_prefix)) location.remove_prefix(sqlite_prefix.size());
  // "sqlite:" alone or an empty location is refused.
  if (location.empty()) throw std::runtime_error("no store given");
  return open_sqlite_store(std::string(location));
}

}  // namespace velmora::server
