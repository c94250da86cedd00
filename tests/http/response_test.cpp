// What comes back from a transfer: body, header text, cookies, redirects,
// faults. Runs over both transfers, as wire_test.cpp does; where they differ,
// the difference is data: transfer_profile().
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/http/fetch.h"
#include "core/http/transfer.h"
#include "core/text/primitives.h"
#include "support/fetched.h"
#include "support/gbk.h"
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

// Servers that set cookies listen here, apart from the other tests' 127.0.0.1.
const std::string kCookieSetter = "127.0.0.2";

// The body has a zero byte after "a", so it is built with an explicit length of 6. With no
// result_kind set, all six bytes come back as sent. With kind 1 or kind 2 the expected body is
// just "a": the decoded result stops at the zero byte.
TEST(Response, BodyWithZeroBytesRawOrCutWhenDecoded) {
  const std::string body("a\0b\xE4\xB8\xAD", 6);
  ScriptedServer server({http_response("200 OK", "", body)});
  EXPECT_EQ(fetch(server.url("/")).body, Bytes(body));
  FetchOptions utf8;
  utf8.result_kind = 1;
  EXPECT_EQ(fetch(server.url("/"), utf8).body, Bytes(std::string_view("a")));
  FetchOptions big5;
  big5.result_kind = 2;
  EXPECT_EQ(fetch(server.url("/"), big5).body, Bytes(std::string_view("a")));
}

// The two scripted responses go out in order, one per fetch: the first to the kind-1 fetch, the
// second to the kind-2 fetch. Both decoded bodies go through bytes_to_text and are compared with
// text that testing::gbk builds.
TEST(Response, DecodedAsUtf8OrBig5) {
  ScriptedServer server({http_response("200 OK", "", "\xE4\xB8\xAD\xE6\x96\x87 ok"),
                         http_response("200 OK", "", "\xA4\xA4\xB5\xD8 ok")});
  FetchOptions utf8;
  utf8.result_kind = 1;
  EXPECT_EQ(bytes_to_text(fetch(server.url("/"), utf8).body), testing::gbk("中文 ok"));
  FetchOptions big5;
  big5.result_kind = 2;
  EXPECT_EQ(bytes_to_text(fetch(server.url("/"), big5).body), testing::gbk("中华 ok"));
}

// The header text must equal the head string byte for byte, blank line included. Each Set-Cookie
// line adds the value before its first semicolon, then ';'. So "a=1; path=/" gives "a=1;". "b=2"
// has no semicolon and adds only ";", which makes "a=1;;".
TEST(Response, HeaderTextOfTheFinalResponseAndCollectedCookies) {
  const std::string head =
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nContent-Length: 0\r\n\r\n";
  ScriptedServer server({head}, kCookieSetter);
  const Fetched f = fetch(server.url("/"));
  EXPECT_EQ(f.body, Bytes());
  EXPECT_EQ(f.headers, Text(head));
  EXPECT_EQ(f.cookies, Text("a=1;;"));
}

// Without a Set-Cookie line the cookie text is empty, not a lone ';'.
TEST(Response, NoSetCookieGivesNoCookies) {
  ScriptedServer server({http_response("200 OK", "X-A: b\r\n", "x")});
  const Fetched f = fetch(server.url("/"));
  EXPECT_EQ(f.cookies, Text());
  EXPECT_TRUE(f.headers.str().starts_with("HTTP/1.1 200 OK\r\nX-A: b\r\n"));
}

// A 0x1A byte inside a header value stays in the header text, and the Set-Cookie line after it is
// still collected as "s=1;".
TEST(Response, ByteOxOneAInTheHeaders) {
  ScriptedServer server({http_response("200 OK",
                                       "X-Odd: a\x1A"
                                       "b\r\nSet-Cookie: s=1; x\r\n",
                                       "ok")},
                        kCookieSetter);
  const Fetched f = fetch(server.url("/"));
  EXPECT_NE(f.headers.str().find("X-Odd: a\x1A"
                                 "b\r\n"),
            std::string::npos);
  EXPECT_EQ(f.cookies, Text("s=1;"));
}

// A 100 Continue block ahead of the real response does not count: the header text starts at the
// 201 status line.
TEST(Response, InterimContinueIsNotPartOfTheHeaders) {
  ScriptedServer server(
      {"HTTP/1.1 100 Continue\r\n\r\n" + http_response("201 Created", "", "made")});
  const Fetched f = fetch(server.url("/"));
  EXPECT_TRUE(f.headers.str().starts_with("HTTP/1.1 201 Created\r\n")) << f.headers.str();
  EXPECT_EQ(f.body, Bytes(std::string_view("made")));
}

// The first two cases are followed. In the first the fragment is dropped; in the second the
// relative "next" resolves against "/a b/", with the blank escaped. The other four schemes must
// not be followed.
TEST(Redirects, TheNextRequestTarget) {
  const struct {
    const char* start;
    const char* location;
    const char* next;  // the second request line; empty: not followed, the transfer fails
  } cases[] = {
      {"/start", "/final#part", "GET /final HTTP/1.1"},
      {"/a b/start", "next", "GET /a%20b/next HTTP/1.1"},
      {"/start", "ftp://127.0.0.1/x", ""},
      {"/start", "file:///etc/passwd", ""},
      {"/start", "gopher://127.0.0.1/x", ""},
      {"/start", "javascript:alert(1)", ""},
  };
  for (const auto& c : cases) {
    const std::string location = c.location;
    // n counts the requests this server has seen, so only the first gets the 302 and any later one
    // gets the 200 "arrived".
    ScriptedServer server([&](std::size_t n, const std::string&) {
      if (n == 0) return Reply{http_response("302 Found", "Location: " + location + "\r\n", "")};
      return Reply{http_response("200 OK", "", "arrived")};
    });
    const Fetched f = fetch(server.url(c.start));
    const auto r = server.requests();
    // An empty next marks a refused scheme. The server sees just the first request, and nothing of
    // the 302 comes back: neither its headers nor its empty body.
    if (*c.next == '\0') {
      EXPECT_EQ(f.body, Bytes()) << c.location;
      EXPECT_EQ(f.headers, Text()) << c.location;
      EXPECT_EQ(r.size(), 1U) << c.location;
    } else {
      EXPECT_EQ(f.body, Bytes(std::string_view("arrived"))) << c.location;
      ASSERT_EQ(r.size(), 2U) << c.location;
      EXPECT_TRUE(r[1].starts_with(std::string(c.next) + "\r\n")) << r[1];
    }
  }
}

// Every request gets the same 302 to /again, so the transfer follows until its limit. Following
// kMaxRedirects redirects takes kMaxRedirects + 1 requests, and then the transfer fails with an
// empty body.
TEST(Redirects, ALoopEndsAsAFailedTransfer) {
  ScriptedServer server({http_response("302 Found", "Location: /again\r\n", "")});
  const Fetched f = fetch(server.url("/"));
  EXPECT_EQ(f.body, Bytes());
  EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kMaxRedirects + 1));
}

// A loopback port where nothing listens any more.
int closed_port() {
  // The server is built with no replies and is destroyed when the function returns. The port it
  // held then has no listener, so a connect to it is refused.
  const ScriptedServer gone(std::vector<std::string>{});
  return gone.port();
}

TEST(Faults, ConnectionRefusedGivesAnEmptyBody) {
  const Fetched f = fetch("http://127.0.0.1:" + std::to_string(closed_port()) + "/");
  EXPECT_EQ(f.body, Bytes());
  EXPECT_EQ(f.headers, Text());
  EXPECT_EQ(f.cookies, Text());
}

TEST(Faults, ABodyCutShortKeepsWhatArrived) {
  // Content-Length promises 100 bytes but only 10 are sent; the body keeps those 10 instead of
  // failing.
  ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."});
  EXPECT_EQ(fetch(server.url("/")).body, Bytes(std::string_view("only ten..")));
}

TEST(Faults, AHeaderBlockThatNeverEnded) {
  using Unended = testing::TransferProfile::Unended;
  // What each case should give depends on the transfer, so the expected outcomes come from the
  // profile.
  const auto& profile = testing::transfer_profile();
  const std::string half = "HTTP/1.1 200 OK\r\nSet-Cookie: half=1; Path=/\r\nX-A: b\r\n";
  // The loop below grows endless by 110-byte "X-More" lines (8 + 100 + 2 bytes) until it reaches
  // 300 KiB.
  std::string endless = "HTTP/1.1 200 OK\r\nSet-Cookie: half=1; Path=/\r\n";
  while (endless.size() < 300 * 1024) endless += "X-More: " + std::string(100, 'm') + "\r\n";
  // Each case on a loopback address of its own: a kept cookie stays there.
  const struct {
    const char* what;
    Reply reply;
    // The profile's outcome for this case chooses the expected body, headers and cookies below.
    Unended outcome;
    const char* address;
  } cases[] = {
      {"closed within the headers", Reply{half}, profile.closed_within_headers, "127.0.0.4"},
      {"reset within the headers", Reply{half, {}, false, true}, profile.reset_within_headers,
       "127.0.0.8"},
      {"header lines without end", Reply{endless, {}, true}, profile.header_lines_without_end,
       "127.0.0.9"},
      {"an interim response only", Reply{"HTTP/1.1 100 Continue\r\n\r\n" + half},
       profile.interim_response_only, "127.0.0.10"},
  };
  for (const auto& c : cases) {
    ScriptedServer server(
        [&](std::size_t n, const std::string&) {
          // Only the first request gets the case's reply. The later /next fetch gets a plain 200,
          // which shows whether a cookie was kept.
          return n == 0 ? c.reply : Reply{http_response("200 OK", "", "next")};
        },
        c.address);
    FetchOptions o;
    // A kDeadline case waits these two seconds, then ends with the time-out text as its body.
    o.timeout_seconds = 2;
    const Fetched f = fetch(server.url("/"), o);
    const bool taken = c.outcome == Unended::kTakenAsResponse;
    const Bytes body =
        c.outcome == Unended::kDeadline ? text_to_bytes(fetch_timeout_text()) : Bytes();
    EXPECT_EQ(f.body, body) << c.what;
    // A block taken as a response shows up as half plus the empty line that would have ended it.
    EXPECT_EQ(f.headers, taken ? Text(half + "\r\n") : Text()) << c.what;
    EXPECT_EQ(f.cookies, taken ? Text("half=1;") : Text()) << c.what;
    // Only a response taken keeps its cookie: the next request carries it.
    EXPECT_EQ(fetch(server.url("/next")).body, Bytes(std::string_view("next"))) << c.what;
    // The last request is the /next one. Its Cookie line must appear exactly when the half
    // response was taken.
    EXPECT_EQ(server.requests().back().find("Cookie: half=1") != std::string::npos, taken)
        << c.what << "\n"
        << server.requests().back();
  }
}

TEST(Faults, ABodyOverTheLimitFails) {
  // One byte past kMaxResponseBodyBytes is enough to fail the whole transfer.
  const std::string big(kMaxResponseBodyBytes + 1, 'b');
  ScriptedServer server({http_response("200 OK", "", big)});
  EXPECT_EQ(fetch(server.url("/")).body, Bytes());
}

TEST(Faults, ASilentServerGivesTheTimeOutTextAtTheDeadline) {
  ScriptedServer server([](std::size_t, const std::string&) { return Reply{"", {}, true}; });
  // The preset text shows whether a timed-out fetch leaves the caller's header output as it was.
  Text out_headers("untouched");
  FetchOptions o;
  o.timeout_seconds = 1;
  o.response_headers = &out_headers;
  Text address(server.url("/"));
  const auto start = std::chrono::steady_clock::now();
  const Bytes body = http_fetch(address, o);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(body, text_to_bytes(fetch_timeout_text()));
  EXPECT_EQ(out_headers, Text("untouched"));
  // The deadline counts from the call. The time-out text comes no earlier than one second and no
  // later than 300 ms after it.
  EXPECT_GE(elapsed, 1000ms);
  EXPECT_LT(elapsed, 1300ms);
  // The abandoned transfer stops and closes its connection soon after.
  if (testing::transfer_profile().abandoned_connection_closes) {
    EXPECT_TRUE(server.wait_for_held_closed(3s));
  }
}

}  // namespace
}  // namespace velmora
