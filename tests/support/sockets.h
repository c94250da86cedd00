// The few socket calls of the test servers, one file per platform behind them
// (sockets_posix.cpp, sockets_winsock.cpp), chosen by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::testing::sockets {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// A TCP socket listening on `address` (dotted IPv4) and `port` (0: any free
// one); kNoSocket when that fails.
Socket listen_tcp(const std::string& address, int port);
int local_port(Socket listener);
// The next connection, or kNoSocket.
Socket accept_connection(Socket listener);

// Bytes received (0 at the end of the stream, negative on an error).
std::ptrdiff_t receive_some(Socket s, char* buffer, std::size_t size);
// Sends everything, or stops at the first error (a peer that went away).
void send_all(Socket s, std::string_view bytes);
void shut_down_sending(Socket s);
// Closing then sends a reset instead of the orderly end.
void reset_on_close(Socket s);
void close_socket(Socket s);

// Wakes the waits of other threads for good: once woken it stays readable.
struct Waker {
  Socket read = kNoSocket;
  Socket write = kNoSocket;
};
// kNoSocket in both when it cannot be made.
Waker make_waker();
void wake(const Waker& w);
void close_waker(const Waker& w);

enum class Ready { kNone, kFirst, kSecond };
// Waits until `first` or `second` (may be kNoSocket) can be read from (or
// reached its end), or `timeout_ms` has passed (negative: no limit). When both
// can, kSecond. A wait without limit goes on after an interruption.
Ready wait_readable(Socket first, Socket second, int timeout_ms);

}  // namespace velmora::testing::sockets
