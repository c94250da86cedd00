// Clients that hold connections open by sending a request a byte at a time do
// not keep the service from answering others, and are cut off at the request
// time-out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "service_process.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Other clients are answered within 50 ms; a sanitizer's build is several times
// slower at everything and is given four times as long.
#ifdef VELMORA_SANITIZED_BUILD
constexpr auto kPromptly = 200ms;
#else
constexpr auto kPromptly = 50ms;
#endif

int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(HostileClients, SlowSendersDoNotDelayOthersAndAreCutAtTheRequestTimeOut) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("velmora-hostile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  testing::ServiceProcess service({"--store", (folder / "links.sqlite3").string(),
                                   "--request-timeout", "3", "--threads", "2",
                                   "--max-connections-per-client", "1000"});
  ASSERT_NE(service.port(), 0);

  constexpr int kSlowClients = 500;
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: slow.example\r\nX-Pad: aaaaaaaa";
  std::vector<int> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    const int fd = connect_to(service.port());
    ASSERT_GE(fd, 0) << "connection " << i;
    slow.push_back(fd);
  }
  const auto started = std::chrono::steady_clock::now();
  // One more byte of the header from every slow client each second.
  std::atomic<bool> done{false};
  std::thread drip([&] {
    for (std::size_t at = 0; at < request.size() && !done.load(); ++at) {
      for (const int fd : slow) ::send(fd, &request[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      for (int tick = 0; tick < 20 && !done.load(); ++tick) std::this_thread::sleep_for(50ms);
    }
  });

  // Meanwhile other clients are answered at once.
  std::vector<std::chrono::steady_clock::duration> times;
  while (std::chrono::steady_clock::now() - started < 2500ms) {
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(testing::raw_get(service.port(), "/healthz").status, 200);
    times.push_back(std::chrono::steady_clock::now() - before);
    std::this_thread::sleep_for(50ms);
  }
  std::sort(times.begin(), times.end());
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const auto p90 = times[times.size() * 9 / 10];
  std::printf(
      "%zu requests beside %d slow clients: median %.2f ms, 90th %.2f ms, slowest %.2f ms\n",
      times.size(), kSlowClients, ms(times[times.size() / 2]), ms(p90), ms(times.back()));
  // Nine in ten within the bound; a lone answer delayed by the machine's other
  // work (the suite runs two tests at once) is tolerated, a service held up by
  // the slow clients is not: it would be late for most of them.
  EXPECT_LT(p90, kPromptly);
  EXPECT_LT(times.back(), 1s);

  // Past the request time-out every slow connection has been closed by the service.
  std::this_thread::sleep_until(started + 4500ms);
  done = true;
  drip.join();
  int closed = 0;
  for (const int fd : slow) {
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) ++closed;
    ::close(fd);
  }
  EXPECT_EQ(closed, kSlowClients);
  EXPECT_EQ(testing::raw_get(service.port(), "/healthz").status, 200);
  EXPECT_EQ(service.stop(), 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmora
