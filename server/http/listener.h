// The HTTP/1.1 side of the service: one event loop per thread, each with its
// own acceptor on the shared port, keep-alive connections, limits and
// time-outs, and a graceful stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/http/client_address.h"
#include "server/routes/metrics.h"
#include "server/routes/routes.h"

namespace velmora::server {

inline constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
inline constexpr std::chrono::seconds kRequestTimeout{10};
inline constexpr std::chrono::seconds kIdleTimeout{30};
inline constexpr std::chrono::seconds kShutdownGrace{5};

struct ListenerSettings {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
  unsigned threads = 1;
  std::size_t max_connections = 10000;
  std::size_t max_connections_per_client = 256;
  TrustedProxies trusted_proxies;
  // Threads that make the answers that may wait for the store (the routes of
  // Worker::kStore), and those that draw pictures (Worker::kDrawing), so that
  // no loop waits; 0: those answers are made on their loop.
  unsigned store_workers = 0;
  unsigned drawing_workers = 0;
  // A request must arrive whole, and its answer leave, within this time.
  std::chrono::seconds request_timeout = kRequestTimeout;
  // Every answer is counted here when set.
  Metrics* metrics = nullptr;
};

class Listener {
 public:
  explicit Listener(ListenerSettings settings);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

  // Binds the port (the one given, or a free one for port 0) and gives it;
  // from here on SIGINT and SIGTERM are caught, to be answered by
  // serve_until_signalled. Throws std::system_error when the address cannot
  // be bound.
  std::uint16_t bind();

  // Serves the routes until SIGINT or SIGTERM, then stops accepting, lets the
  // requests in flight finish within kShutdownGrace and returns.
  // False when an event loop failed (and so stopped the service).
  bool serve_until_signalled(const Routes& routes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velmora::server
