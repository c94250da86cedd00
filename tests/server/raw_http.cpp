#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace velmora::testing {
namespace {

std::string lower(std::string s) {
  // The cast to unsigned char keeps bytes above 127 in the range std::tolower accepts.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Connects; a signal to the test (a child process ended, say) does not stop it.
bool connect_to(int fd, const sockaddr_in& address) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  // Only an interrupted connect is waited out; it goes on in the background, so the socket is
  // polled for writability and SO_ERROR then tells whether it succeeded.
  if (errno != EINTR) return false;
  pollfd wait{fd, POLLOUT, 0};
  while (::poll(&wait, 1, 15000) < 0) {
    if (errno != EINTR) return false;
  }
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

std::string RawResponse::header(const std::string& name) const {
  // The colon in the wanted prefix keeps "Content-Type" from matching a line such as
  // "Content-Type-Options: …".
  const std::string wanted = lower(name) + ":";
  std::size_t start = 0;
  while (start < headers.size()) {
    const auto end = headers.find("\r\n", start);
    const std::string line =
        headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (lower(line.substr(0, wanted.size())) == wanted) {
      std::string value = line.substr(wanted.size());
      // Only leading spaces are removed; a value of spaces alone becomes "".
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
    if (end == std::string::npos) break;
    // The stored head ends in "\r\n", so after the last line start reaches the end and the loop
    // stops.
    start = end + 2;
  }
  return {};
}

RawResponse raw_exchange(std::uint16_t port, const std::string& request) {
  return raw_exchange_from("127.0.0.1", port, request);
}

RawResponse raw_exchange_from(const std::string& from, std::uint16_t port,
                              const std::string& request) {
  RawResponse response;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return response;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
    ::close(fd);
    return response;
  }
  // After 15 seconds without data, recv fails and the read loop below ends with what has arrived
  // so far.
  timeval timeout{15, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!connect_to(fd, address)) {
    ::close(fd);
    return response;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a write to a connection the server has closed into an error rather than a
    // SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;  // a signal to the test (a child ended, say)
    if (n <= 0) break;                      // the server may answer and close before reading it all
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const auto head_end = raw.find("\r\n\r\n");
  // Twelve bytes are enough for a status line such as "HTTP/1.1 302": the code occupies offsets 9
  // to 11, read below as 302.
  if (raw.size() < 12 || raw.compare(0, 5, "HTTP/") != 0 || head_end == std::string::npos) {
    return response;
  }
  response.status = std::stoi(raw.substr(9, 3));
  // The head keeps the CRLF of its last line, and the body starts after the blank line.
  response.headers = raw.substr(0, head_end + 2);
  response.body = raw.substr(head_end + 4);
  return response;
}

RawResponse raw_get(std::uint16_t port, const std::string& target, const std::string& extra,
                    const std::string& method) {
  return raw_exchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
                                "Connection: close\r\n\r\n");
}

RawResponse raw_post(std::uint16_t port, const std::string& target, const std::string& body,
                     const std::string& content_type) {
  return raw_exchange(port, "POST " + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + content_type +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace velmora::testing
