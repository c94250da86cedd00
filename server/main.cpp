// velmora-server: the greeting-page and short-link service.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "server/cards/card_cache.h"
#include "server/http/listener.h"
#include "server/options.h"
#include "server/policy/link_policy.h"
#include "server/policy/rate_limiter.h"
#include "server/routes/metrics.h"
#include "server/routes/routes.h"
#include "server/store/counted_store.h"
#include "server/store/link_cache.h"
#include "server/store/link_store.h"

namespace {

// The threads that draw preview cards, beside the loops and the store workers:
// half the cores at most, so that drawing at full rate leaves the others to
// the loops.
unsigned drawing_workers() { return std::clamp(std::thread::hardware_concurrency() / 2, 1U, 4U); }

std::string host_for_address(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

int serve(const velmora::server::Options& options) {
  using namespace velmora::server;
  const std::string store_location =
      options.store.empty() ? default_store_location() : options.store;
  const unsigned threads =
      options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
  // A database server: a pool of connections, each used by one store worker,
  // so that shortenings commit together while the loops go on serving. A file
  // in this process: one connection, used by a few store workers in turn, so
  // that a loop never waits for the file's lock either.
  const bool remote_store = is_postgres_location(store_location);
  const unsigned store_connections = !remote_store ? 1
                                     : options.store_connections != 0
                                         ? options.store_connections
                                         : threads * kStoreConnectionsPerLoop;
  const unsigned store_workers = remote_store ? store_connections : kFileStoreWorkers;
  Metrics metrics;
  auto store = std::make_unique<CountedLinkStore>(
      std::make_unique<CachedLinkStore>(open_link_store(store_location, store_connections), 100000),
      metrics);
  RateLimiter limiter(options.rate_limit, options.rate_limit);

  ListenerSettings listener_settings;
  listener_settings.address = options.listen_address;
  listener_settings.port = options.port;
  listener_settings.threads = threads;
  listener_settings.store_workers = store_workers;
  listener_settings.drawing_workers = drawing_workers();
  listener_settings.max_connections = options.max_connections;
  listener_settings.max_connections_per_client = options.max_connections_per_client;
  listener_settings.trusted_proxies = options.trusted_proxies;
  listener_settings.request_timeout = std::chrono::seconds(options.request_timeout);
  listener_settings.metrics = &metrics;

  // The public base address may name the port that binding chose.
  Listener listener(listener_settings);
  const std::uint16_t port = listener.bind();
  const std::string base =
      options.public_base.empty()
          ? "http://" + host_for_address(options.listen_address) + ":" + std::to_string(port)
          : options.public_base;
  const auto public_base = parse_base_address(base);
  if (!public_base) {
    std::cerr << "velmora-server: the public base address must be http://HOST[:PORT] or "
                 "https://HOST[:PORT], not "
              << base << '\n';
    return 2;
  }
  RouteSettings route_settings{*public_base, make_link_policy(*public_base, options.allow)};
  route_settings.guess_limit = options.guess_limit;
  route_settings.cards = std::make_shared<CardCache>();
  route_settings.metrics_text = [&metrics, &store, cards = route_settings.cards] {
    return metrics.render(store->link_count()) + card_metrics(*cards);
  };
  route_settings.metrics_access = options.metrics;
  const Routes routes(std::move(route_settings), *store, limiter);

  std::printf("velmora-server listening on http://%s:%u, public base %s://%s, store %s\n",
              host_for_address(options.listen_address).c_str(), static_cast<unsigned>(port),
              public_base->scheme.c_str(), public_base->authority.c_str(),
              printable_location(store_location).c_str());
  std::fflush(stdout);
  const bool clean = listener.serve_until_signalled(routes);
  store.reset();
  std::printf("velmora-server stopped\n");
  return clean ? 0 : 70;
}

// "velmora-server remove CODE...": takes the links down in the store, which
// every running instance then learns from it.
int remove_links(const velmora::server::Options& options) {
  using namespace velmora::server;
  const auto store =
      open_link_store(options.store.empty() ? default_store_location() : options.store, 1);
  int status = 0;
  for (const auto& code : options.codes_to_remove) {
    switch (store->remove(code)) {
      case Lookup::kRemoved:
        std::printf("%s: taken down\n", code.c_str());
        break;
      case Lookup::kUnknown:
        std::fprintf(stderr, "velmora-server: %s: no such code\n", code.c_str());
        status = 1;
        break;
      case Lookup::kFound:
      case Lookup::kFailed:
        std::fprintf(stderr, "velmora-server: %s: the store failed\n", code.c_str());
        return 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // What the service writes (the SQLite store and its journal) is its own.
  ::umask(0077);
  // A peer gone in the middle of an answer is an error of that write, never
  // the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto parsed = velmora::server::parse_options(arguments);
  if (!parsed.error.empty()) {
    std::cerr << "velmora-server: " << parsed.error << "\n(see velmora-server --help)\n";
    return 2;
  }
  if (parsed.options.help) {
    std::cout << velmora::server::usage_text();
    return 0;
  }
  try {
    if (parsed.options.remove) return remove_links(parsed.options);
    return serve(parsed.options);
  } catch (const std::exception& error) {
    std::cerr << "velmora-server: " << error.what() << '\n';
    return 1;
  }
}
