/*
 * Turns the argument vector into Options: parse_number and split_hosts check and split values,
 * parse_options walks the arguments once and stops at the first error, usage_text gives the help
 * text, and default_store_location picks and creates the SQLite folder used when --store is
 * absent.
 */
#include "server/options.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace velmora::server {
namespace {

template <typename Number>
bool parse_number(const std::string& text, Number& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, out);
  // Both checks matter: from_chars stops at the first non-digit, so "80x" would otherwise read as
  // 80, and a value out of the type's range, such as port "70000", sets an error. Unsigned targets
  // also refuse a leading "-".
  return error == std::errc() && ptr == end;
}

void split_hosts(const std::string& list, std::vector<std::string>& out) {
  std::size_t start = 0;
  // The "<=" lets an empty list, or one ending in a comma, be read once more; empty pieces are
  // dropped, so "a,,b," adds a and b after what earlier --allow flags gave.
  while (start <= list.size()) {
    const auto comma = list.find(',', start);
    const std::string host =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!host.empty()) out.push_back(host);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

}  // namespace

std::string usage_text() {
  return R"(Usage: velmora-server [OPTION]...
The greeting-page and short-link service of Velmora.

  --listen ADDRESS        address to listen on (default 127.0.0.1)
  --port PORT             port to listen on (default 8080; 0: any free port)
  --public-base URL       the service's address as the world sees it, e.g.
                          https://love.example; short links begin with it
                          (default http://ADDRESS:PORT)
  --store LOCATION        the link store: an SQLite file, PATH or sqlite:PATH
                          (default $XDG_STATE_HOME/velmora/links.sqlite3), or
                          a PostgreSQL database, postgresql://[USER@]HOST/DB
                          (shared by several instances of the service)
  --allow HOST[,HOST...]  also shorten greeting pages on these hosts (host or
                          host:port); may be given more than once
  --rate-limit N          shortenings per minute and client address, also the
                          burst allowed at once (default 30; 0: no limit)
  --threads N             event loops (default: one per core)
  --store-connections N   connections to a PostgreSQL store, each with a
                          thread of its own (default: 8 per event loop)
  --max-connections N     open connections at most (default 10000)
  --max-connections-per-client N
                          open connections at most from one client address
                          (an IPv6 client: its /64) (default 256)
  --trusted-proxy ADDRESS[/PREFIX][,...]
                          reverse proxies whose X-Forwarded-For is believed:
                          from them the client is the rightmost address of
                          X-Forwarded-For that is not itself a trusted proxy;
                          may be given more than once (default: none)
  --guess-limit N         look-ups of codes that do not exist, per minute and
                          client, before 429 (default 60; 0: no limit)
  --request-timeout S     seconds a client has to send a whole request, and
                          to take its answer (default 10)
  --metrics WHO           who may read /metrics (Prometheus text format):
                          loopback (default), anyone or nobody
  --help                  show this text and exit

       velmora-server remove CODE... [--store LOCATION]
Takes links down, also while the service runs: each code then answers 410
(gone), and its long link is refused (403) if it is shortened again.

Only links to the greeting page (/qingrenjie/1314.asp) of the public base
address or of an allowed host are shortened. One access-log line per request
goes to standard output, errors to standard error. SIGINT or SIGTERM stop the
service gracefully. The client address, the route, the code and the status
are logged, never a page's query (the names on a greeting page).
)";
}

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  std::size_t first = 0;
  // "remove" is a subcommand only as the first argument; anywhere else it is read as an option
  // name and refused as unknown.
  if (!arguments.empty() && arguments[0] == "remove") {
    o.remove = true;
    first = 1;
  }
  for (std::size_t i = first; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    // In remove mode every argument not starting with "-" is a code; values taken by ++i below, as
    // for --store, never reach here.
    if (o.remove && !name.starts_with("-")) {
      o.codes_to_remove.push_back(name);
      continue;
    }
    std::string value;
    bool has_value = false;
    // Only "--name=value" is split: "-h=x" stays one unknown name, while "--help=x" sets help and
    // drops x.
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      has_value = true;
    }
    // Help does not end the parse: a later bad option still returns an error, which main reports
    // before looking at help.
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    if (!has_value) {
      if (i + 1 >= arguments.size()) {
        parsed.error = "option " + name + " needs a value";
        return parsed;
      }
      // The next argument is taken as the value even when it starts with "-", so "--listen --port"
      // sets the listen address to "--port".
      value = arguments[++i];
    }
    bool ok = true;
    if (name == "--listen") {
      o.listen_address = value;
    } else if (name == "--port") {
      ok = parse_number(value, o.port);
    } else if (name == "--public-base") {
      o.public_base = value;
    } else if (name == "--store") {
      o.store = value;
    } else if (name == "--allow") {
      split_hosts(value, o.allow);
    } else if (name == "--rate-limit") {
      // from_chars accepts a sign for doubles, so negative limits are refused here; 0 passes and
      // means no limit.
      ok = parse_number(value, o.rate_limit) && o.rate_limit >= 0;
    } else if (name == "--threads") {
      // 0 is accepted and means one event loop per core.
      ok = parse_number(value, o.threads);
    } else if (name == "--store-connections") {
      ok = parse_number(value, o.store_connections) && o.store_connections > 0;
    } else if (name == "--request-timeout") {
      ok = parse_number(value, o.request_timeout) && o.request_timeout > 0;
    } else if (name == "--metrics") {
      if (value == "loopback") {
        o.metrics = MetricsAccess::kLoopback;
      } else if (value == "anyone") {
        o.metrics = MetricsAccess::kAnyone;
      } else if (value == "nobody") {
        o.metrics = MetricsAccess::kNobody;
      } else {
        ok = false;
      }
    } else if (name == "--max-connections") {
      ok = parse_number(value, o.max_connections) && o.max_connections > 0;
    } else if (name == "--max-connections-per-client") {
      ok = parse_number(value, o.max_connections_per_client) && o.max_connections_per_client > 0;
    } else if (name == "--trusted-proxy") {
      // Whether the address list is well formed is left to TrustedProxies::add.
      ok = o.trusted_proxies.add(value);
    } else if (name == "--guess-limit") {
      ok = parse_number(value, o.guess_limit) && o.guess_limit >= 0;
    } else {
      // The early return leaves the options partly filled; callers must check error before using
      // them.
      parsed.error = "unknown option " + name;
      return parsed;
    }
    if (!ok) {
      parsed.error = "bad value for " + name + ": " + value;
      return parsed;
    }
  }
  // "remove --help" passes because help is set, while "remove" with no codes is an error.
  if (o.remove && o.codes_to_remove.empty() && !o.help) {
    parsed.error = "remove needs the codes to take down";
  }
  return parsed;
}

std::string default_store_location() {
  std::filesystem::path folder;
  // Example: XDG_STATE_HOME=/s gives /s/velmora/links.sqlite3; with it unset or empty and HOME=/h,
  // /h/.local/state/velmora/links.sqlite3; with neither, ./velmora/links.sqlite3.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
    folder = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folder = std::filesystem::path(home) / ".local" / "state";
  } else {
    folder = ".";
  }
  folder /= "velmora";
  std::error_code ignored;
  // The error_code overload does not throw; a folder that cannot be made is ignored here and the
  // path is still returned.
  std::filesystem::create_directories(folder, ignored);
  return (folder / "links.sqlite3").string();
}

}  // namespace velmora::server
