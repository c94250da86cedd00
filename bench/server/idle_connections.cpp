// Opens CONNECTIONS keep-alive connections to the service, makes one request on
// each, leaves them all open and idle, and prints the service's resident size
// before and after, in MiB: "before after".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The VmRSS figure is in kB, so "VmRSS: 20480 kB" gives 20.0 MiB; atof skips the blanks and stops
// at " kB". Returns -1 when the file cannot be read or has no such line.
double resident_mib(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: velmora_idle_connections_bench PORT PID CONNECTIONS\n");
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const std::string pid = argv[2];
  const int count = std::atoi(argv[3]);
  // Read before any connection is opened.
  const double before = resident_mib(pid);
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<int> open;
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket, connect or short send ends the run with status 1. MSG_NOSIGNAL keeps a
    // closed peer from raising SIGPIPE.
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
      std::fprintf(stderr, "connection %d failed\n", i);
      return 1;
    }
    char answer[4096];
    // Waiting for an answer means each connection has been served before the next one opens; one
    // recv may hold only part of the response.
    if (::recv(fd, answer, sizeof answer, 0) <= 0) {
      std::fprintf(stderr, "connection %d got no answer\n", i);
      return 1;
    }
    open.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::printf("%.1f %.1f\n", before, resident_mib(pid));
  // Closed only after the second reading, so every connection is still open when it is taken.
  for (const int fd : open) ::close(fd);
  return 0;
}
