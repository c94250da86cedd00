/*
 * Runs a throwaway TCP server for tests. One acceptor thread waits on the listener and a waker,
 * and each accepted connection gets its own thread. That thread reads one whole request, asks the
 * script for a reply by arrival index, records the request and sends the reply. The recorded
 * requests, the next index and the held-open count share one mutex and condition variable, which
 * the waiting methods use. The destructor sets the stop flag and fires the waker, ending every
 * untimed wait, then joins all threads before closing the sockets.
 */
#include "support/scripted_server.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace velmora::testing {
namespace {

using sockets::Ready;
using sockets::Socket;

// Lowers the head to match case-insensitively; 17 is the length of "\r\ncontent-length:", and
// strtoul skips any spaces after it. No such header means no body.
std::size_t content_length(const std::string& head) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}

// Waits for `s` to be readable or the server to stop; false on stop.
bool readable(Socket s, const sockets::Waker& waker) {
  return sockets::wait_readable(s, waker.read, -1) != Ready::kSecond;
}

}  // namespace

std::string http_response(const std::string& status, const std::string& headers,
                          const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

ScriptedServer::ScriptedServer(std::vector<std::string> replies, const std::string& address)
    : ScriptedServer(
          [replies = std::move(replies)](std::size_t n, const std::string&) {
            // The nth connection gets the nth reply and every later one the last; an empty list
            // means an empty answer.
            return Reply{replies.empty() ? std::string()
                                         : replies[std::min(n, replies.size() - 1)]};
          },
          address) {}

ScriptedServer::ScriptedServer(Script script, const std::string& address, int port)
    : script_(std::move(script)), address_(address) {
  listener_ = sockets::listen_tcp(address_, port);
  waker_ = sockets::make_waker();
  if (listener_ == sockets::kNoSocket || waker_.read == sockets::kNoSocket) {
    if (listener_ != sockets::kNoSocket) sockets::close_socket(listener_);
    if (waker_.read != sockets::kNoSocket) sockets::close_waker(waker_);
    throw std::runtime_error("test server cannot listen");
  }
  // Read back from the socket, so the port is the one actually bound.
  port_ = sockets::local_port(listener_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedServer::~ScriptedServer() {
  stopping_.store(true);
  sockets::wake(waker_);
  // The acceptor is joined before the connection threads because only it adds entries to
  // connections_ and removes them.
  acceptor_.join();
  for (auto& c : connections_) c.thread.join();
  sockets::close_socket(listener_);
  sockets::close_waker(waker_);
}

std::string ScriptedServer::host() const { return address_ + ":" + std::to_string(port_); }
std::string ScriptedServer::url(const std::string& path) const { return "http://" + host() + path; }

std::vector<std::string> ScriptedServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptedServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool ScriptedServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool ScriptedServer::wait_for_held_closed(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return held_open_ == 0; });
}

void ScriptedServer::accept_loop() {
  while (!stopping_.load()) {
    const Ready ready = sockets::wait_readable(listener_, waker_.read, -1);
    if (ready == Ready::kSecond) return;
    if (ready == Ready::kNone) continue;
    const Socket s = sockets::accept_connection(listener_);
    if (s == sockets::kNoSocket) continue;
    // Finished connection threads are joined and dropped on each accept, so connections_ does not
    // grow with every past connection.
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (it->done.load()) {
        it->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    Connection& c = connections_.emplace_back();
    c.thread = std::thread([this, s, &c] {
      serve(s);
      c.done.store(true);
    });
  }
}

void ScriptedServer::serve(Socket s) {
  std::string request;
  static constexpr std::size_t kBufferSize = 65536;
  std::string buffer(kBufferSize, '\0');
  std::size_t head_end = std::string::npos;
  while (true) {
    if (head_end != std::string::npos &&
        request.size() >= head_end + 4 + content_length(request.substr(0, head_end + 2))) {
      break;
    }
    if (!readable(s, waker_)) break;
    const std::ptrdiff_t n = sockets::receive_some(s, buffer.data(), kBufferSize);
    if (n <= 0) break;
    request.append(buffer.data(), static_cast<std::size_t>(n));
    if (head_end == std::string::npos) head_end = request.find("\r\n\r\n");
  }
  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    // Indexes follow the order in which requests finish arriving, not the order of connection.
    index = next_index_++;
  }
  const Reply reply = script_(index, request);
  {
    std::lock_guard lock(mutex_);
    // Recorded and notified before the delay and the send, so wait_for_requests can return while
    // the reply is still pending.
    requests_.push_back(request);
    if (reply.hold) ++held_open_;
  }
  changed_.notify_all();
  if (reply.delay.count() > 0) {
    // Waits on the waker alone, so stopping the server cuts the delay short.
    sockets::wait_readable(waker_.read, sockets::kNoSocket, static_cast<int>(reply.delay.count()));
  }
  sockets::send_all(s, reply.bytes);
  if (reply.reset) {
    sockets::reset_on_close(s);  // closing now sends RST
  } else if (reply.hold) {
    // Kept open until the client closes it (or the server stops).
    while (readable(s, waker_) && sockets::receive_some(s, buffer.data(), kBufferSize) > 0) {
    }
    {
      std::lock_guard lock(mutex_);
      --held_open_;
    }
    changed_.notify_all();
  } else {
    // Half-closes so the client sees the end of the response, then drains until 200 ms pass with
    // nothing to read or the client closes.
    sockets::shut_down_sending(s);
    // Let the client read everything before the socket goes away.
    while (sockets::wait_readable(s, sockets::kNoSocket, 200) != Ready::kNone &&
           sockets::receive_some(s, buffer.data(), kBufferSize) > 0) {
    }
  }
  sockets::close_socket(s);
}

}  // namespace velmora::testing
