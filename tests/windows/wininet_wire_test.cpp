// What goes over the wire for a request carried by WinInet, byte for byte, and
// what comes back. WinInet adds its own Host and User-Agent lines and rebuilds
// every header line it is given; where that makes the wire differ from the
// composed header text, the test says so line by line.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/http/fetch.h"
#include "core/http/request_headers.h"
#include "core/http/transfer.h"
#include "core/text/numbers.h"
#include "core/text/primitives.h"
#include "support/fetched.h"
#include "support/scripted_server.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::fetch;
using testing::Fetched;
using testing::http_response;
using testing::Reply;
using testing::ScriptedServer;

const std::string kOk = http_response("200 OK", "", "fine");

std::string agent_line() { return std::string("User-Agent: ") + kDefaultUserAgent + "\r\n"; }

std::string referer_line(const ScriptedServer& server, const std::string& path) {
  return "Referer: " + server.url(path) + "\r\n";
}

// The request the server received first.
std::string first_request(const ScriptedServer& server) {
  const auto r = server.requests();
  return r.empty() ? std::string() : r[0];
}

TEST(WinInetWire, GetIsTheComposedTextAfterHostAndAgent) {
  ScriptedServer server({kOk});
  FetchOptions o;
  o.method = 2;
  o.request_body = Bytes(std::string_view("ignored"));
  EXPECT_EQ(fetch(server.url("/a?b=1"), o).body, Bytes(std::string_view("fine")));
  const std::string composed =
      compose_request_headers(Text(), Text(server.url("/a?b=1")), Text("GET"), Bytes(), Text())
          .str();
  EXPECT_EQ(first_request(server), "GET /a?b=1 HTTP/1.1\r\nHost: " + server.host() + "\r\n" +
                                       agent_line() + composed + "\r\n");
  EXPECT_EQ(composed, std::string(kDefaultAccept) + referer_line(server, "/a?b=1") +
                          "Accept-Language: zh-cn\r\n");
}

TEST(WinInetWire, PostWithBodyAndContentHeaders) {
  ScriptedServer server({kOk});
  const std::string body("url=%68\0x", 9);
  FetchOptions o;
  o.method = 1;
  o.request_body = Bytes(body);
  EXPECT_EQ(fetch(server.url("/index.php/url/shorten"), o).body, Bytes(std::string_view("fine")));
  EXPECT_EQ(first_request(server),
            "POST /index.php/url/shorten HTTP/1.1\r\nHost: " + server.host() + "\r\n" +
                agent_line() + kDefaultAccept + referer_line(server, "/index.php/url/shorten") +
                "Accept-Language: zh-cn\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 9\r\n"
                "\r\n" +
                body);
}

TEST(WinInetWire, PostWithoutBodyGetsWinInetsContentLengthZero) {
  ScriptedServer server({kOk});
  FetchOptions o;
  o.method = 1;
  fetch(server.url("/p"), o);
  // The one line that the composition does not have: WinInet announces the
  // empty body of every request that is not a GET, right after Host.
  EXPECT_EQ(first_request(server), "POST /p HTTP/1.1\r\nHost: " + server.host() +
                                       "\r\n"
                                       "Content-Length: 0\r\n" +
                                       agent_line() + kDefaultAccept + referer_line(server, "/p") +
                                       "Accept-Language: zh-cn\r\n\r\n");
}

TEST(WinInetWire, CallerCookiesGoLast) {
  ScriptedServer server({kOk});
  FetchOptions o;
  o.cookies = Text("a=1");
  fetch(server.url("/c"), o);
  EXPECT_EQ(first_request(server), "GET /c HTTP/1.1\r\nHost: " + server.host() + "\r\n" +
                                       agent_line() + kDefaultAccept + referer_line(server, "/c") +
                                       "Accept-Language: zh-cn\r\nCookie: a=1\r\n\r\n");
}

TEST(WinInetWire, CallerHeaderLinesAsWinInetRebuildsThem) {
  ScriptedServer server({kOk});
  FetchOptions o;
  o.method = 1;
  o.request_body = Bytes(std::string_view("x=1"));
  o.extra_headers = Text(
      "User-Agent:  X-Agent 1.0  \r\nAccept-Encoding: identity\r\nRefererNo\r\n"
      "Content-Type: text/plain\r\nX-Empty:\r\nX-Twice: 1\r\nX-Tight:v\r\nX-Twice: 2\r\n");
  fetch(server.url("/h"), o);
  // The caller's agent stands in WinInet's agent line; the composed text sends
  // "User-Agent:  X-Agent 1.0  ", WinInet "User-Agent: X-Agent 1.0": it takes
  // each line apart and sends "name: value" with the value's blanks trimmed
  // ("X-Empty:" goes as "X-Empty: ", "X-Tight:v" as "X-Tight: v"); of two
  // lines of one name only the later goes, in the later's place; the empty
  // line that "RefererNo" leaves is dropped.
  EXPECT_EQ(first_request(server), "POST /h HTTP/1.1\r\nHost: " + server.host() +
                                       "\r\n"
                                       "User-Agent: X-Agent 1.0\r\n"
                                       "Accept-Encoding: identity\r\n"
                                       "Content-Type: text/plain\r\n"
                                       "X-Empty: \r\n"
                                       "X-Tight: v\r\n"
                                       "X-Twice: 2\r\n"
                                       "Accept-Language: zh-cn\r\n"
                                       "Content-Length: 3\r\n\r\nx=1");
}

TEST(WinInetWire, ANonAsciiHeaderByteGoesInTheProcessCodePage) {
  ScriptedServer server({kOk});
  FetchOptions o;
  o.extra_headers = Text("X-Name: \xD6\xD0\r\n");  // 中 in 936
  fetch(server.url("/n"), o);
  // The line reaches WinInet as UTF-16 (read as 936); WinInet writes the
  // request in the process's ANSI code page: 936 gives the bytes back, any
  // other (Wine in an English or C locale: 1252) a '?' for the character.
  const std::string sent = GetACP() == 936 ? "X-Name: \xD6\xD0\r\n" : "X-Name: ?\r\n";
  EXPECT_EQ(first_request(server),
            "GET /n HTTP/1.1\r\nHost: " + server.host() + "\r\n" + agent_line() + sent +
                kDefaultAccept + referer_line(server, "/n") + "Accept-Language: zh-cn\r\n\r\n");
}

TEST(WinInetWire, ThroughAProxyTheTargetIsAbsolute) {
  ScriptedServer proxy({kOk});
  FetchOptions o;
  o.proxy = Text(proxy.host());
  EXPECT_EQ(fetch("http://origin.invalid:8123/q?x=1", o).body, Bytes(std::string_view("fine")));
  EXPECT_EQ(first_request(proxy),
            "GET http://origin.invalid:8123/q?x=1 HTTP/1.1\r\nHost: origin.invalid:8123\r\n" +
                agent_line() + kDefaultAccept + "Referer: http://origin.invalid:8123/q?x=1\r\n" +
                "Accept-Language: zh-cn\r\n\r\n");
}

TEST(WinInetWire, StoredCookiesGoToTheSiteThatSetThemAndNoOther) {
  ScriptedServer setter({http_response("200 OK", "Set-Cookie: sid=42; Path=/\r\n", "1"),
                         http_response("200 OK", "Set-Cookie: other=7; Path=/\r\n", "2"),
                         http_response("200 OK", "", "3")},
                        "127.0.0.3");
  ScriptedServer elsewhere({kOk}, "127.0.0.6");
  EXPECT_EQ(fetch(setter.url("/first")).cookies, Text("sid=42;"));
  FetchOptions own;
  own.cookies = Text("mine=1");
  fetch(setter.url("/second"), own);
  fetch(setter.url("/third"));
  fetch(elsewhere.url("/x"));
  const auto r = setter.requests();
  ASSERT_EQ(r.size(), 3U);
  EXPECT_EQ(r[0].find("Cookie"), std::string::npos) << r[0];
  // The caller's cookies in place of the stored ones.
  EXPECT_TRUE(r[1].ends_with("Accept-Language: zh-cn\r\nCookie: mine=1\r\n\r\n")) << r[1];
  // What answered the caller's cookies is kept as well; the stored cookies go
  // after the composed lines.
  EXPECT_EQ(r[2], "GET /third HTTP/1.1\r\nHost: " + setter.host() + "\r\n" + agent_line() +
                      kDefaultAccept + referer_line(setter, "/third") +
                      "Accept-Language: zh-cn\r\nCookie: sid=42; other=7\r\n\r\n");
  EXPECT_EQ(first_request(elsewhere).find("Cookie"), std::string::npos) << first_request(elsewhere);
}

TEST(WinInetWire, RedirectsAreFollowedByTheTransferPostTurningIntoGet) {
  ScriptedServer server([](std::size_t n, const std::string&) {
    if (n == 0) return Reply{http_response("302 Found", "Location: ../next?x=1\r\n", "moved")};
    return Reply{http_response("200 OK", "X-Final: yes\r\n", "arrived")};
  });
  FetchOptions o;
  o.method = 1;
  o.request_body = Bytes(std::string_view("k=v"));
  const Fetched f = fetch(server.url("/dir/start"), o);
  EXPECT_EQ(f.body, Bytes(std::string_view("arrived")));
  EXPECT_TRUE(f.headers.str().starts_with("HTTP/1.1 200 OK\r\nX-Final: yes\r\n"))
      << f.headers.str();
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 2U);
  EXPECT_TRUE(r[0].starts_with("POST /dir/start HTTP/1.1\r\n")) << r[0];
  EXPECT_EQ(r[1], "GET /next?x=1 HTTP/1.1\r\nHost: " + server.host() + "\r\n" + agent_line() +
                      kDefaultAccept + referer_line(server, "/dir/start") +
                      "Accept-Language: zh-cn\r\n\r\n");
}

TEST(WinInetWire, RedirectNotFollowedWhenAskedNotTo) {
  ScriptedServer server({http_response("301 Moved", "Location: /else\r\n", "see else")});
  FetchOptions o;
  o.follow_redirects = false;
  const Fetched f = fetch(server.url("/"), o);
  EXPECT_EQ(f.body, Bytes(std::string_view("see else")));
  EXPECT_TRUE(f.headers.str().starts_with("HTTP/1.1 301 Moved\r\n")) << f.headers.str();
  EXPECT_EQ(server.request_count(), 1U);
}

TEST(WinInetWire, ABodyOverTheLimitFails) {
  ScriptedServer server({http_response("200 OK", "", std::string(5000, 'b'))});
  FetchOptions o;
  o.max_body_bytes = 4999;
  EXPECT_EQ(fetch(server.url("/"), o).body, Bytes());
  o.max_body_bytes = 5000;
  EXPECT_EQ(fetch(server.url("/"), o).body, Bytes(std::string(5000, 'b')));
}

TEST(WinInetWire, StatusHeadersAndBodyWithZeroBytes) {
  const std::string zero(1, '\0');
  const struct {
    const char* what;
    std::string response;
    std::string headers;  // as they come back
    std::string body;
  } cases[] = {
      {"in the body", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\na" + zero + "b" + zero,
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", "a" + zero + "b" + zero},
      {"in a header", "HTTP/1.1 200 OK\r\nX-Zero: a" + zero + "b\r\nContent-Length: 2\r\n\r\nok",
       "HTTP/1.1 200 OK\r\nX-Zero: a\r\nContent-Length: 2\r\n\r\n", "ok"},
      {"in the status line", "HTTP/1.1 200 O" + zero + "K\r\nContent-Length: 2\r\n\r\nok",
       "HTTP/1.1 200 O\r\nContent-Length: 2\r\n\r\n", "ok"},
  };
  for (const auto& c : cases) {
    ScriptedServer server({c.response});
    const Fetched f = fetch(server.url("/"));
    EXPECT_EQ(f.headers.str(), c.headers) << c.what;
    EXPECT_EQ(std::string(f.body.view()), c.body) << c.what;
  }
}

TEST(WinInetWire, ALongResponseHeaderLineIsCutByWinInet) {
  const std::string filler = "X-Filler: " + std::string(5000, 'f') + "\r\n";
  ScriptedServer server({http_response("200 OK", filler + "Set-Cookie: late=9; path=/\r\n", "ok")},
                        "127.0.0.7");
  const Fetched f = fetch(server.url("/"));
  // WinInet keeps 4095 bytes of a header line and drops the rest of it; the
  // header text is asked for again with the size WinInet reports, so nothing
  // else of it is lost.
  EXPECT_EQ(f.headers.str(), "HTTP/1.1 200 OK\r\n" + filler.substr(0, 4095) +
                                 "\r\nSet-Cookie: late=9; path=/\r\nContent-Length: 2\r\n"
                                 "Connection: close\r\n\r\n");
  EXPECT_EQ(f.cookies, Text("late=9;"));
  EXPECT_EQ(f.body, Bytes(std::string_view("ok")));
}

HttpExchange get_exchange(const std::string& address) {
  HttpExchange e;
  e.address = text_to_bytes(Text(address));
  e.method = Bytes(std::string_view("GET"));
  e.follow_redirects = text_to_bytes(bool_to_text(true));
  return e;
}

// A transfer stopped while the server holds the connection without a word.
TEST(WinInetWire, StoppingASilentTransferEndsItWithinASecond) {
  ScriptedServer server([](std::size_t n, const std::string&) {
    return n == 0 ? Reply{"", {}, true} : Reply{kOk};
  });
  HttpExchange e = get_exchange(server.url("/silent"));
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    http_transfer(e, stop);
    ended.store(true);
  });
  ASSERT_TRUE(server.wait_for_requests(1, 10s));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(ended.load());
  const auto start = std::chrono::steady_clock::now();
  stop_transfer(stop);
  worker.join();
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf(
      "stopped %lld ms after being told\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, 1s);
  EXPECT_EQ(e.address, Bytes());
  EXPECT_EQ(e.cookies, Bytes());
  // Nothing of the stopped transfer is in the way of the next one.
  EXPECT_EQ(fetch(server.url("/next")).body, Bytes(std::string_view("fine")));
}

}  // namespace
}  // namespace velmora
