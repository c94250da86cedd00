// A name lookup that never gets an answer, in a network and mount namespace of
// the test's own (Linux: user namespaces).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/http/fetch.h"
#include "core/http/worker.h"
#include "core/text/primitives.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// In a network and mount namespace of the test's own: loopback up, and a name
// server on 127.0.0.1 that takes every question and never answers.
bool silence_name_lookups() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq lo{};
  std::snprintf(lo.ifr_name, sizeof lo.ifr_name, "lo");
  if (::ioctl(fd, SIOCGIFFLAGS, &lo) != 0) return false;
  lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
  if (::ioctl(fd, SIOCSIFFLAGS, &lo) != 0) return false;
  ::close(fd);
  char conf[] = "/tmp/velmora-resolv-XXXXXX";
  const int conf_fd = ::mkstemp(conf);
  const std::string text = "nameserver 127.0.0.1\n";
  if (conf_fd < 0 || ::write(conf_fd, text.data(), text.size()) != ssize_t(text.size()))
    return false;
  ::close(conf_fd);
  const bool mounted = ::mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  ::unlink(conf);
  if (!mounted) return false;
  const int server = ::socket(AF_INET, SOCK_DGRAM, 0);  // kept open, never read
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(53);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

TEST(Faults, AnAbandonedNameLookupStopsWithinASecond) {
  const std::vector<std::string> namespaces = {"unshare", "--user", "--map-root-user", "--mount",
                                               "--net"};
  if (!testing::in_child()) {
    if (std::system("unshare --user --map-root-user --mount --net true 2>/dev/null") != 0) {
      GTEST_SKIP() << "no user namespaces here";
    }
    EXPECT_EQ(testing::run_alone("Faults.AnAbandonedNameLookupStopsWithinASecond", namespaces), 0);
    return;
  }
  ASSERT_TRUE(silence_name_lookups());
  Text address("http://name-lookup.test/");
  FetchOptions o;
  o.timeout_seconds = 1;
  EXPECT_EQ(http_fetch(address, o), text_to_bytes(fetch_timeout_text()));
  // The worker, abandoned in its name lookup at the deadline, ends soon after.
  const auto start = std::chrono::steady_clock::now();
  stop_all_threads();
  const auto stopped = std::chrono::steady_clock::now() - start;
  std::printf("abandoned in name lookup: the worker ended %lld ms after the deadline\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(stopped).count()));
  EXPECT_LT(stopped, 1200ms);
}

}  // namespace
}  // namespace velmora
