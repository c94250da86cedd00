// The command line of velmora-server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/http/client_address.h"
#include "server/routes/metrics.h"

namespace velmora::server {

// The PostgreSQL connections (and store workers) for each event loop unless
// --store-connections says otherwise.
inline constexpr unsigned kStoreConnectionsPerLoop = 8;
// The store workers that share an SQLite file's one connection: the
// shortenings they wait on together are committed in one transaction, so
// more of them make larger batches, not more contention.
inline constexpr unsigned kFileStoreWorkers = 16;

struct Options {
  std::string listen_address = "127.0.0.1";
  std::uint16_t port = 8080;       // 0: any free port (printed at start)
  std::string public_base;         // empty: "http://" listen address ":" port
  std::string store;               // empty: the user's state folder
  std::vector<std::string> allow;  // further hosts whose greeting pages are shortened
  double rate_limit = 30;          // shortenings per minute and client; 0: no limit
  unsigned threads = 0;            // event loops; 0: one per core
  unsigned store_connections = 0;  // PostgreSQL connections; 0: kStoreConnectionsPerLoop a loop
  std::size_t max_connections = 10000;
  std::size_t max_connections_per_client = 256;
  TrustedProxies trusted_proxies;  // whose X-Forwarded-For is believed
  double guess_limit = 60;         // unknown codes per minute and client; 0: no limit
  unsigned request_timeout = 10;   // seconds
  MetricsAccess metrics = MetricsAccess::kLoopback;
  bool help = false;
  // "velmora-server remove CODE...": the codes to take down, then exit.
  bool remove = false;
  std::vector<std::string> codes_to_remove;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was understood
};

ParsedOptions parse_options(const std::vector<std::string>& arguments);

std::string usage_text();

// The store used when none is given: $XDG_STATE_HOME/velmora/links.sqlite3, or
// ~/.local/state/velmora/links.sqlite3 (the folder is created).
std::string default_store_location();

}  // namespace velmora::server
