/*
 * Implements the same socket calls with Winsock, which is started once before the first socket is
 * made. Socket carries the SOCKET value, and ours maps INVALID_SOCKET to kNoSocket. The waker is
 * one UDP socket bound to the loopback and used as both ends: wake sends a datagram to the
 * socket's own address, and since nothing reads it the socket stays readable.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <mutex>

#include "support/sockets.h"

namespace velmora::testing::sockets {
namespace {

SOCKET sock(Socket s) { return static_cast<SOCKET>(s); }
Socket ours(SOCKET s) { return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s); }

// call_once runs WSAStartup, asking for version 2.2, only on the first of the calls from
// listen_tcp and make_waker.
void start_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

bool bind_loopback(SOCKET s, const std::string& address, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  return inet_pton(AF_INET, address.c_str(), &addr.sin_addr) == 1 &&
         bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

}  // namespace

Socket listen_tcp(const std::string& address, int port) {
  start_winsock();
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return kNoSocket;
  // No SO_REUSEADDR: on Windows it lets a second listener take the port.
  if (!bind_loopback(listener, address, port) || listen(listener, 64) != 0) {
    closesocket(listener);
    return kNoSocket;
  }
  return ours(listener);
}

int local_port(Socket listener) {
  sockaddr_in addr{};
  int len = sizeof addr;
  getsockname(sock(listener), reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

Socket accept_connection(Socket listener) { return ours(accept(sock(listener), nullptr, nullptr)); }

std::ptrdiff_t receive_some(Socket s, char* buffer, std::size_t size) {
  // recv takes an int length, so a larger buffer is offered as 0x7FFFFFFF bytes and the caller
  // just sees a shorter read.
  const int n = static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
  return recv(sock(s), buffer, n, 0);
}

void send_all(Socket s, std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const std::size_t left = bytes.size() - sent;
    // send also takes an int length; chunks of at most 0x100000 bytes keep it in range while the
    // loop carries on with the rest.
    const int chunk = static_cast<int>(left > 0x100000 ? 0x100000 : left);
    const int n = send(sock(s), bytes.data() + sent, chunk, 0);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void shut_down_sending(Socket s) { shutdown(sock(s), SD_SEND); }

void reset_on_close(Socket s) {
  const linger abort{1, 0};
  setsockopt(sock(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
}

void close_socket(Socket s) { closesocket(sock(s)); }

// A datagram socket on the loopback that is sent one datagram, never read.
Waker make_waker() {
  start_winsock();
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return {};
  if (!bind_loopback(s, "127.0.0.1", 0)) {
    closesocket(s);
    return {};
  }
  return Waker{ours(s), ours(s)};
}

void wake(const Waker& w) {
  sockaddr_in self{};
  int len = sizeof self;
  // The socket sends to the address getsockname reports for it, so the datagram arrives on the
  // same socket.
  getsockname(sock(w.write), reinterpret_cast<sockaddr*>(&self), &len);
  const char byte = 1;
  sendto(sock(w.write), &byte, 1, 0, reinterpret_cast<sockaddr*>(&self), len);
}

// read and write hold the same socket, so it is closed once.
void close_waker(const Waker& w) { closesocket(sock(w.read)); }

Ready wait_readable(Socket first, Socket second, int timeout_ms) {
  WSAPOLLFD fds[2] = {{sock(first), POLLRDNORM, 0}, {sock(second), POLLRDNORM, 0}};
  const ULONG count = second == kNoSocket ? 1 : 2;
  while (true) {
    const int n = WSAPoll(fds, count, timeout_ms);
    if (n > 0) break;
    // Unlike the POSIX wait, an error ends even a wait without limit.
    if (n < 0 || timeout_ms >= 0) return Ready::kNone;  // an error, or the time is up
  }
  if (count == 2 && (fds[1].revents & POLLRDNORM) != 0) return Ready::kSecond;
  return fds[0].revents != 0 ? Ready::kFirst : Ready::kNone;
}

}  // namespace velmora::testing::sockets
