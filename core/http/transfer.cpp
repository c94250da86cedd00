#include "core/http/transfer.h"

#include <mutex>
#include <string>
#include <string_view>

#include "core/http/request_headers.h"
#include "core/text/ascii.h"
#include "core/text/numbers.h"
#include "core/text/primitives.h"
#include "core/text/search/search.h"
#include "core/text/web/address.h"
#include "ports/http_transfer.h"

namespace velmora {
namespace {

// Taken while a transfer puts cookies into the store, and while one is told to
// stop: a stopped transfer stores nothing afterwards.
std::mutex store_mutex;

// What one request of the transfer (the first, or one after a redirect) asks.
struct Hop {
  Text address;
  Text method;
  Bytes body;
};

struct Request {
  Text caller_headers;
  Text referer;
  Text proxy;
  Text cookies;
  bool caller_cookies = false;
  std::size_t max_body = 0;
};

// The request target: the path as it stands, without a fragment, with control
// bytes and blanks percent-encoded so that they cannot break the request line.
std::string request_target(const Text& path) {
  std::string_view p = path.view();
  p = p.substr(0, p.find('#'));
  std::string out;
  out.reserve(p.size());
  for (const char c : p) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) {
      ascii::append_percent_escape(out, b);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The hop as it goes on the wire; `sent` receives its address as sent (the
// base against which a redirect's Location is resolved).
WireRequest wire_request(const Request& request, const Hop& hop, std::string& sent) {
  const Text host = url_host(hop.address);
  const bool secure = is_secure_address(hop.address);
  const bool via_proxy = !request.proxy.empty() && !secure;
  const std::string origin =
      concat_text(secure ? "https://" : "http://", host, ":", number_to_text(url_port(hop.address)))
          .str();
  const std::string path = request_target(url_path(hop.address));
  sent = origin + path;

  WireRequest w;
  w.url = origin + "/";
  w.target = via_proxy ? sent : path;
  w.agent = request_user_agent(request.caller_headers).str();
  w.headers = compose_request_headers(request.caller_headers, request.referer, hop.method, hop.body,
                                      request.cookies)
                  .str();
  w.proxy = via_proxy ? request.proxy.str() : std::string();
  w.post = hop.method == Text("POST");
  w.body = hop.body.view();
  w.send_stored_cookies = !request.caller_cookies;
  w.max_body = request.max_body;
  return w;
}

// The header value of `name` in a header block, or empty.
std::string header_value(std::string_view headers, std::string_view name) {
  std::size_t begin = 0;
  while (begin < headers.size()) {
    std::size_t end = headers.find('\n', begin);
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(begin, end - begin);
    begin = end + 1;
    if (line.size() <= name.size() || line[name.size()] != ':') continue;
    if (find_text(Text(line.substr(0, name.size())), Text(name), 1, true) != 1) continue;
    line.remove_prefix(name.size() + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    return std::string(line);
  }
  return {};
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The cookies a taken response set go to the store, unless the transfer has
// been told to stop.
void keep_cookies(const HttpPort& port, const WireReply& reply, const std::atomic<bool>& stop) {
  if (reply.cookie_changes.empty()) return;
  std::lock_guard lock(store_mutex);
  if (!stop.load()) port.store_cookies(reply.cookie_changes);
}

}  // namespace

void stop_transfer(std::atomic<bool>& stop) {
  std::lock_guard lock(store_mutex);
  stop.store(true);
}

void http_transfer(HttpExchange& exchange, const std::atomic<bool>& stop, std::size_t max_body) {
  const Text address = bytes_to_text(exchange.address);
  const Text method = bytes_to_text(exchange.method);
  Request request;
  request.caller_headers = bytes_to_text(exchange.extra_headers);
  request.referer = address;
  request.proxy = bytes_to_text(exchange.proxy);
  request.cookies = bytes_to_text(exchange.cookies);
  request.caller_cookies = !trim_both(request.cookies).empty();
  request.max_body = max_body;
  const bool follow = compare_text(bytes_to_text(exchange.follow_redirects), kTrueText, true) == 0;

  WireReply reply;
  const HttpPort* port = http_port();
  const bool known_method = method == Text("GET") || method == Text("POST");
  if (port != nullptr && known_method) {
    Hop hop{address, method, exchange.request_body};
    for (int redirects = 0;; ++redirects) {
      std::string sent;
      port->perform(wire_request(request, hop, sent), reply, stop);
      if (reply.failed) break;
      keep_cookies(*port, reply, stop);
      if (!follow || !is_redirect(reply.status)) break;
      const std::string location = header_value(reply.headers, "Location");
      if (location.empty()) break;
      // Only web addresses are followed: another scheme ends the transfer.
      const Text next(port->resolve(sent, location));
      if (!has_web_scheme(next) || redirects == kMaxRedirects) {
        reply.failed = true;
        break;
      }
      if (reply.status != 307 && reply.status != 308 && hop.method == Text("POST")) {
        hop.method = "GET";
        hop.body = Bytes();
      }
      hop.address = next;
    }
  }

  if (reply.failed || stop.load()) {
    exchange.address = Bytes();
    exchange.method = Bytes();
    exchange.cookies = Bytes();
    return;
  }
  const Text header_text(reply.headers);
  exchange.address = Bytes(std::move(reply.body));
  exchange.method = text_to_bytes(collect_cookies(header_text));
  exchange.cookies = Bytes(std::move(reply.headers));
}

}  // namespace velmora
