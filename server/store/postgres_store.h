// The shared store: one PostgreSQL database behind any number of instances,
// through a pool of connections with prepared statements.
#pragma once

#include <memory>
#include <string>

#include "server/store/link_store.h"

namespace velmora::server {

// The schema version this build writes; older databases are brought up to it
// at start, under an advisory lock so that instances starting together do not
// race.
inline constexpr int kPostgresSchemaVersion = 2;

// The advisory lock key held while the schema is created or migrated.
inline constexpr long long kSchemaLockKey = 0x76656c6d6f7261;  // "velmora"

// Opens a pool of `connections` connections to the database named by the
// libpq connection string or postgresql:// address, and creates or migrates the
// schema. Throws std::runtime_error when the database cannot be reached at
// start. Once running, a lost connection makes single calls fail (the caller
// answers 503) and is made again on a later call; one the server ended while
// it waited in the pool (a restart) is made again before it is used.
std::unique_ptr<LinkStore> open_postgres_store(const std::string& conninfo, unsigned connections);

}  // namespace velmora::server
