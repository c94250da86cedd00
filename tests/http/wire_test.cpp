// What goes over the wire for a request, byte for byte, and what comes back:
// one suite over both transfers (libcurl on Linux, WinInet under Wine). Where
// the two differ, the difference is data: transfer_profile().
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/http/fetch.h"
#include "core/http/request_headers.h"
#include "core/http/transfer.h"
#include "core/text/numbers.h"
#include "core/text/primitives.h"
#include "support/fetched.h"
#include "support/scripted_server.h"
#include "transfer_profile.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::fetch;
using testing::Fetched;
using testing::http_response;
using testing::Reply;
using testing::ScriptedServer;
using testing::transfer_profile;

// One plain 200 with the body "fine", for tests that only look at what was sent.
const std::string kOk = http_response("200 OK", "", "fine");

std::string agent_line() { return std::string("User-Agent: ") + kDefaultUserAgent + "\r\n"; }

// The Referer the composition adds is the whole address fetched, path and query included.
std::string referer_line(const ScriptedServer& server, const std::string& path) {
  return "Referer: " + server.url(path) + "\r\n";
}

// The request line, Host and the default agent.
std::string head(const char* method, const ScriptedServer& server, const std::string& path) {
  // The path goes in as given, so callers pass it in the escaped form the request line should
  // show.
  return std::string(method) + " " + path + " HTTP/1.1\r\nHost: " + server.host() + "\r\n";
}

// The request the server received first.
std::string first_request(const ScriptedServer& server) {
  const auto r = server.requests();
  // This gives an empty string when nothing arrived, so a comparison fails on a readable value
  // instead of indexing an empty vector.
  return r.empty() ? std::string() : r[0];
}

// Sends one request to a fresh server and gives the raw bytes it received.
std::string sent(const std::string& path, const FetchOptions& options) {
  // A fresh server per call, so its first request is this fetch's.
  ScriptedServer server({kOk});
  fetch(server.url(path), options);
  return first_request(server);
}

TEST(Wire, GetIsTheComposedTextAfterHostAndAgent) {
  ScriptedServer server({kOk});
  FetchOptions o;
  // Method 2 goes out as GET and its body is dropped. The expected request ends at the blank line
  // with no Content-Length, which matches a composition done for GET with empty Bytes.
  o.method = 2;
  o.request_body = Bytes(std::string_view("ignored"));
  EXPECT_EQ(fetch(server.url("/a?b=1"), o).body, Bytes(std::string_view("fine")));
  const std::string composed =
      compose_request_headers(Text(), Text(server.url("/a?b=1")), Text("GET"), Bytes(), Text())
          .str();
  EXPECT_EQ(first_request(server),
            head("GET", server, "/a?b=1") + agent_line() + composed + "\r\n");
  EXPECT_EQ(composed, std::string(kDefaultAccept) + referer_line(server, "/a?b=1") +
                          "Accept-Language: zh-cn\r\n");
}

TEST(Wire, PostWithBodyCarriesTheDefaultsInOrder) {
  ScriptedServer server({kOk});
  // Nine bytes with a zero byte inside, so the length is given explicitly. Content-Length is 9,
  // and the body follows the blank line byte for byte.
  const std::string body("url=%68\0x", 9);
  FetchOptions o;
  o.method = 1;
  o.request_body = Bytes(body);
  EXPECT_EQ(fetch(server.url("/index.php/url/shorten"), o).body, Bytes(std::string_view("fine")));
  // Order on the wire: request line, Host, agent, then the composed Accept, Referer,
  // Accept-Language, Content-Type and Content-Length, then a blank line and the body.
  EXPECT_EQ(first_request(server), head("POST", server, "/index.php/url/shorten") + agent_line() +
                                       kDefaultAccept +
                                       referer_line(server, "/index.php/url/shorten") +
                                       "Accept-Language: zh-cn\r\n"
                                       "Content-Type: application/x-www-form-urlencoded\r\n"
                                       "Content-Length: 9\r\n"
                                       "\r\n" +
                                       body);
}

TEST(Wire, PostWithoutBodyHasNoContentHeadersOfOurs) {
  ScriptedServer server({kOk});
  FetchOptions o;
  o.method = 1;
  fetch(server.url("/p"), o);
  // With no body, the composition adds no Content-Type or Content-Length. The only extra line is
  // the profile's empty_post_line right after Host.
  EXPECT_EQ(first_request(server), head("POST", server, "/p") + transfer_profile().empty_post_line +
                                       agent_line() + kDefaultAccept + referer_line(server, "/p") +
                                       "Accept-Language: zh-cn\r\n\r\n");
}

// One agent line, the caller's; no Accept (Accept-Encoding counts), no Referer
// and no trace of "RefererNo"; an empty value goes out.
TEST(Wire, CallerHeaderLines) {
  ScriptedServer server({kOk});
  FetchOptions o;
  o.method = 1;
  o.request_body = Bytes(std::string_view("x=1"));
  // The caller's User-Agent replaces the default agent line. Accept-Encoding holds "Accept" and
  // RefererNo holds "Referer", so neither default is added. The caller's Content-Type stands, but
  // Content-Length 3 and Accept-Language still come.
  o.extra_headers = Text(
      "User-Agent:  X-Agent 1.0  \r\nAccept-Encoding: identity\r\nRefererNo\r\n"
      "Content-Type: text/plain\r\nX-Empty:\r\nX-Twice: 1\r\nX-Tight:v\r\nX-Twice: 2\r\n");
  fetch(server.url("/h"), o);
  EXPECT_EQ(first_request(server), head("POST", server, "/h") +
                                       transfer_profile().caller_lines_sent +
                                       "Accept-Language: zh-cn\r\n"
                                       "Content-Length: 3\r\n\r\nx=1");
}

TEST(Wire, ANonAsciiHeaderByte) {
  ScriptedServer server({kOk});
  FetchOptions o;
  o.extra_headers = Text("X-Name: \xD6\xD0\r\n");  // 中 in 936
  fetch(server.url("/n"), o);
  // The caller's line sits between the agent and the composed lines; the bytes it carries on the
  // wire come from the profile.
  EXPECT_EQ(first_request(server),
            head("GET", server, "/n") + agent_line() + transfer_profile().non_ascii_line_sent +
                kDefaultAccept + referer_line(server, "/n") + "Accept-Language: zh-cn\r\n\r\n");
}

TEST(Wire, CallerCookiesGoLast) {
  ScriptedServer server({kOk});
  FetchOptions o;
  o.cookies = Text("a=1");
  fetch(server.url("/c"), o);
  // The caller's cookies come last, after Accept-Language, as one Cookie line.
  EXPECT_EQ(first_request(server), head("GET", server, "/c") + agent_line() + kDefaultAccept +
                                       referer_line(server, "/c") +
                                       "Accept-Language: zh-cn\r\nCookie: a=1\r\n\r\n");
}

TEST(Wire, ThroughAProxyTheTargetIsAbsolute) {
  ScriptedServer proxy({kOk});
  FetchOptions o;
  o.proxy = Text(proxy.host());
  // A .invalid name never resolves, so the request can only reach the proxy. The proxy receives
  // the absolute address as target and the origin in Host and Referer.
  EXPECT_EQ(fetch("http://origin.invalid:8123/q?x=1", o).body, Bytes(std::string_view("fine")));
  EXPECT_EQ(first_request(proxy),
            "GET http://origin.invalid:8123/q?x=1 HTTP/1.1\r\nHost: origin.invalid:8123\r\n" +
                agent_line() + kDefaultAccept + "Referer: http://origin.invalid:8123/q?x=1\r\n" +
                "Accept-Language: zh-cn\r\n\r\n");
}

TEST(Wire, ALargeBodyGoesWithoutExpectContinue) {
  FetchOptions o;
  o.method = 1;
  o.request_body = Bytes(std::string(2 * 1024 * 1024, 'z'));
  const std::string request = sent("/big", o);
  // The 2 MiB body is sent at once, with no Expect: 100-continue line.
  EXPECT_EQ(request.find("Expect"), std::string::npos);
  EXPECT_NE(request.find("\r\nContent-Length: 2097152\r\n\r\nzzz"), std::string::npos);
  // Bytes after the first blank line: the size, minus the blank line's position, minus its 4
  // bytes. This must be exactly the 2,097,152 bytes of the body.
  EXPECT_EQ(request.size() - request.find("\r\n\r\n") - 4, 2U * 1024 * 1024);
}

TEST(Wire, TheRequestTarget) {
  const struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"/a b\tc", "GET /a%20b%09c HTTP/1.1\r\n"},  // blanks and control bytes escaped
      {"/a?b=1#part", "GET /a?b=1 HTTP/1.1\r\n"},  // a fragment is never sent
  };
  for (const auto& c : cases) {
    // Default options make a plain GET, so only the request line is checked.
    const std::string request = sent(c.path, {});
    EXPECT_TRUE(request.starts_with(c.line)) << request;
  }
}

// The setter and elsewhere listen on two different loopback addresses. The last check shows the
// setter's cookies are not sent to the other one.
TEST(Wire, StoredCookiesGoToTheSiteThatSetThemAndNoOther) {
  ScriptedServer setter({http_response("200 OK", "Set-Cookie: sid=42; Path=/\r\n", "1"),
                         http_response("200 OK", "Set-Cookie: other=7; Path=/\r\n", "2"),
                         http_response("200 OK", "", "3")},
                        "127.0.0.3");
  ScriptedServer elsewhere({kOk}, "127.0.0.6");
  // The first response sets sid=42, reported as "sid=42;"; the request before it carried no
  // cookie.
  EXPECT_EQ(fetch(setter.url("/first")).cookies, Text("sid=42;"));
  FetchOptions own;
  own.cookies = Text("mine=1");
  // With the caller's own cookies, only "Cookie: mine=1" goes out, and the other=7 this response
  // sets is stored as well.
  fetch(setter.url("/second"), own);
  fetch(setter.url("/third"));
  fetch(elsewhere.url("/x"));
  const auto r = setter.requests();
  ASSERT_EQ(r.size(), 3U);
  EXPECT_EQ(r[0].find("Cookie"), std::string::npos) << r[0];
  // The caller's cookies in place of the stored ones.
  EXPECT_TRUE(r[1].ends_with("Accept-Language: zh-cn\r\nCookie: mine=1\r\n\r\n")) << r[1];
  // What answered the caller's cookies is kept as well.
  const auto& profile = transfer_profile();
  const std::string composed =
      kDefaultAccept + referer_line(setter, "/third") + "Accept-Language: zh-cn\r\n";
  // The third request carries both stored cookies. Their order, and whether they come right after
  // the agent or after the composed lines, come from the profile.
  EXPECT_EQ(r[2], head("GET", setter, "/third") + agent_line() +
                      (profile.stored_cookies_after_agent ? profile.stored_cookie_line + composed
                                                          : composed + profile.stored_cookie_line) +
                      "\r\n");
  EXPECT_EQ(first_request(elsewhere).find("Cookie"), std::string::npos) << first_request(elsewhere);
}

TEST(Wire, RedirectsAreFollowedByTheTransferPostTurningIntoGet) {
  ScriptedServer server([](std::size_t n, const std::string&) {
    // "../next?x=1" taken from /dir/start resolves to /next?x=1.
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
  // The redirected request is a GET with no body and no content lines, and its Referer is the
  // starting address.
  EXPECT_EQ(r[1], head("GET", server, "/next?x=1") + agent_line() + kDefaultAccept +
                      referer_line(server, "/dir/start") + "Accept-Language: zh-cn\r\n\r\n");
}

TEST(Wire, RedirectNotFollowedWhenAskedNotTo) {
  ScriptedServer server({http_response("301 Moved", "Location: /else\r\n", "see else")});
  FetchOptions o;
  o.follow_redirects = false;
  // When not following, the transfer returns the 301's own body and headers after one request.
  const Fetched f = fetch(server.url("/"), o);
  EXPECT_EQ(f.body, Bytes(std::string_view("see else")));
  EXPECT_TRUE(f.headers.str().starts_with("HTTP/1.1 301 Moved\r\n")) << f.headers.str();
  EXPECT_EQ(server.request_count(), 1U);
}

TEST(Wire, ABodyOverTheCallersLimitFails) {
  ScriptedServer server({http_response("200 OK", "", std::string(5000, 'b'))});
  FetchOptions o;
  // The limit includes its value: a 5000-byte body fails at 4999 and passes at 5000.
  o.max_body_bytes = 4999;
  EXPECT_EQ(fetch(server.url("/"), o).body, Bytes());
  o.max_body_bytes = 5000;
  EXPECT_EQ(fetch(server.url("/"), o).body, Bytes(std::string(5000, 'b')));
}

TEST(Wire, ZeroBytesInTheBodyHeadersAndStatusLine) {
  // A one-byte string holding a zero; joining strings with + keeps it.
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
       transfer_profile().zero_in_header_line.headers, transfer_profile().zero_in_header_line.body},
      {"in the status line", "HTTP/1.1 200 O" + zero + "K\r\nContent-Length: 2\r\n\r\nok",
       transfer_profile().zero_in_status_line.headers, transfer_profile().zero_in_status_line.body},
  };
  for (const auto& c : cases) {
    ScriptedServer server({c.response});
    const Fetched f = fetch(server.url("/"));
    // With the zero in the body, both transfers keep it. For the header and status-line cases, the
    // profile says what comes back.
    EXPECT_EQ(f.headers.str(), c.headers) << c.what;
    EXPECT_EQ(std::string(f.body.view()), c.body) << c.what;
  }
}

TEST(Wire, ALongResponseHeaderLineAndTheCookieAfterIt) {
  // The filler is 10 + 5000 + 2 = 5012 bytes, longer than one profile's header_line_limit of 4095.
  const std::string filler = "X-Filler: " + std::string(5000, 'f') + "\r\n";
  ScriptedServer server({http_response("200 OK", filler + "Set-Cookie: late=9; path=/\r\n", "ok")},
                        "127.0.0.7");
  const Fetched f = fetch(server.url("/"));
  // A transfer that cuts a long line (WinInet) drops the rest of that line
  // only; the header text is asked for again with the size reported, so
  // nothing else of it is lost.
  const std::size_t limit = transfer_profile().header_line_limit;
  // With limit 0 the line comes back whole. With 4095, kept is the first 4095 bytes plus CRLF, and
  // the rest of the filler is dropped.
  const std::string kept = limit == 0 ? filler : filler.substr(0, limit) + "\r\n";
  EXPECT_EQ(f.headers.str(), "HTTP/1.1 200 OK\r\n" + kept +
                                 "Set-Cookie: late=9; path=/\r\nContent-Length: 2\r\n"
                                 "Connection: close\r\n\r\n");
  // The cookie after the long line is still collected.
  EXPECT_EQ(f.cookies, Text("late=9;"));
  EXPECT_EQ(f.body, Bytes(std::string_view("ok")));
}

// http_transfer takes every field as bytes: the address text turned to bytes, the method GET, and
// follow_redirects as the bytes of the text form of true.
HttpExchange get_exchange(const std::string& address) {
  HttpExchange e;
  e.address = text_to_bytes(Text(address));
  e.method = Bytes(std::string_view("GET"));
  e.follow_redirects = text_to_bytes(bool_to_text(true));
  return e;
}

// A transfer stopped while the server holds the connection without a word.
// (The port asks for a fraction of a second; libcurl's easy interface gives
// about one: see transfer_profile_curl.cpp.)
TEST(Wire, StoppingASilentTransferEndsItWithinASecond) {
  ScriptedServer server([](std::size_t n, const std::string&) {
    // The first request is held without an answer; later ones, like /next at the end, get kOk.
    return n == 0 ? Reply{"", {}, true} : Reply{kOk};
  });
  HttpExchange e = get_exchange(server.url("/silent"));
  std::atomic<bool> stop{false};
  // ended is set only after http_transfer returns, so the main thread can see that the transfer is
  // still blocked.
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    http_transfer(e, stop);
    ended.store(true);
  });
  // The test waits up to 10 s for the request to land, then 200 ms more. That way the stop reaches
  // a transfer already waiting on the silent server.
  ASSERT_TRUE(server.wait_for_requests(1, 10s));
  std::this_thread::sleep_for(200ms);
  // Still running after 200 ms means the transfer is blocked, not failed early.
  EXPECT_FALSE(ended.load());
  const auto start = std::chrono::steady_clock::now();
  // Timing runs from the stop to the join: the time the transfer takes to notice the flag and
  // return.
  stop_transfer(stop);
  worker.join();
  const auto took = std::chrono::steady_clock::now() - start;
  // The measured time is printed with the profile's name, so the two transfers can be compared.
  std::printf(
      "%s: stopped %lld ms after being told\n", transfer_profile().name,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, transfer_profile().stops_within);
  // A stopped transfer leaves the exchange's address and cookies empty.
  EXPECT_EQ(e.address, Bytes());
  EXPECT_EQ(e.cookies, Bytes());
  // Nothing of the stopped transfer is in the way of the next one.
  EXPECT_EQ(fetch(server.url("/next")).body, Bytes(std::string_view("fine")));
}

}  // namespace
}  // namespace velmora
