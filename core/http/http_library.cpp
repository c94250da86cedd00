// The choice of the HTTP library that carries the transfers.
#include <atomic>
#include <mutex>

#include "ports/http_transfer.h"

namespace velmora {
namespace {

std::mutex choice_mutex;
std::atomic<const HttpPort*> chosen{nullptr};
bool platform_tried = false;  // guarded by choice_mutex

}  // namespace

// The acquire load is the fast path once a port is chosen. Under the lock the platform port is
// asked for at most once, so a null answer stays null until use_http_port sets one. prepare() runs
// before the release store, so a reader that sees the port sees it prepared.
const HttpPort* http_port() {
  if (const HttpPort* port = chosen.load(std::memory_order_acquire)) return port;
  std::lock_guard lock(choice_mutex);
  if (const HttpPort* port = chosen.load(std::memory_order_relaxed)) return port;
  if (platform_tried) return nullptr;
  platform_tried = true;
  const HttpPort* port = platform_http_port();
  if (port != nullptr) {
    port->prepare();
    chosen.store(port, std::memory_order_release);
  }
  return port;
}

// Replaces any earlier choice, preparing the new port first.
void use_http_port(const HttpPort& port) {
  std::lock_guard lock(choice_mutex);
  port.prepare();
  chosen.store(&port, std::memory_order_release);
}

}  // namespace velmora
