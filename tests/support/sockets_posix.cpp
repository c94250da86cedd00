/*
 * Implements the test sockets with POSIX calls on plain file descriptors carried in Socket. The
 * waker is a pipe: wait_readable polls its read end beside a connection, and since nothing ever
 * reads the byte that wake writes, the read end stays readable for every later wait.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "support/sockets.h"

namespace velmora::testing::sockets {
namespace {

int fd(Socket s) { return static_cast<int>(s); }

}  // namespace

Socket listen_tcp(const std::string& address, int port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return kNoSocket;
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 64) != 0) {
    ::close(listener);
    return kNoSocket;
  }
  return listener;
}

int local_port(Socket listener) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd(listener), reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

Socket accept_connection(Socket listener) {
  const int s = ::accept4(fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return s < 0 ? kNoSocket : s;
}

std::ptrdiff_t receive_some(Socket s, char* buffer, std::size_t size) {
  return ::recv(fd(s), buffer, size, 0);
}

void send_all(Socket s, std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a send to a peer that went away into an error return instead of a SIGPIPE
    // that would end the test process.
    const ssize_t n = ::send(fd(s), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void shut_down_sending(Socket s) { ::shutdown(fd(s), SHUT_WR); }

void reset_on_close(Socket s) {
  // Lingering on with zero seconds makes close drop unsent data and send a reset.
  const linger abort{1, 0};
  ::setsockopt(fd(s), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

void close_socket(Socket s) { ::close(fd(s)); }

Waker make_waker() {
  int pipe_ends[2] = {-1, -1};
  if (::pipe(pipe_ends) != 0) return {};
  return Waker{pipe_ends[0], pipe_ends[1]};
}

void wake(const Waker& w) {
  const char byte = 1;
  (void)!::write(fd(w.write), &byte, 1);
}

void close_waker(const Waker& w) {
  ::close(fd(w.read));
  ::close(fd(w.write));
}

Ready wait_readable(Socket first, Socket second, int timeout_ms) {
  pollfd fds[2] = {{fd(first), POLLIN, 0}, {fd(second), POLLIN, 0}};
  const nfds_t count = second == kNoSocket ? 1 : 2;
  while (true) {
    const int n = ::poll(fds, count, timeout_ms);
    if (n > 0) break;
    if (timeout_ms >= 0) return Ready::kNone;
  }
  // The second socket wins when both are ready; any revents on the first, a hang-up or error
  // included, counts as kFirst.
  if (count == 2 && (fds[1].revents & POLLIN) != 0) return Ready::kSecond;
  return fds[0].revents != 0 ? Ready::kFirst : Ready::kNone;
}

}  // namespace velmora::testing::sockets
