// The embedded store: one SQLite file, in WAL mode, through prepared statements.
#pragma once

#include <memory>
#include <string>

#include "server/store/link_store.h"

namespace velmora::server {

// The schema version this build writes; older files are brought up to it at start.
inline constexpr int kSqliteSchemaVersion = 2;

// Opens (creating when missing) the file and its schema. Throws
// std::runtime_error when that fails.
std::unique_ptr<LinkStore> open_sqlite_store(const std::string& path);

// The durability settings of every connection: WAL with synchronous=NORMAL (a
// crash of the service loses nothing; a power cut may lose the last commits).
inline constexpr const char* kSqlitePragmas =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=5000;";

}  // namespace velmora::server
