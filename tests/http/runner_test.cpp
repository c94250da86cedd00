// The request runner and the request composition, over whichever transfer the
// build has: the same cases on Linux and under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "core/http/fetch.h"
#include "core/http/request_headers.h"
#include "core/text/primitives.h"
#include "support/fetched.h"
#include "support/scripted_server.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::fetch;
using testing::http_response;
using testing::Reply;
using testing::ScriptedServer;

// Both the empty and the blank address give empty bytes, and the caller's Text stays as it was. In
// the next test, http_fetch rewrites the address instead.
TEST(Runner, EmptyOrBlankAddressSendsNothing) {
  for (const char* blank : {"", "   "}) {
    Text address(blank);
    EXPECT_EQ(http_fetch(address), Bytes());
    EXPECT_EQ(address, Text(blank));
  }
}

TEST(Runner, SchemeIsPutInFrontOnlyWhenMissing) {
  ScriptedServer server({http_response("200 OK", "", "ok")});
  Text address(server.host() + "/x");
  EXPECT_EQ(http_fetch(address), Bytes(std::string_view("ok")));
  EXPECT_EQ(address, Text("http://" + server.host() + "/x"));
  Text capitals("HTTP://" + server.host() + "/y");
  EXPECT_EQ(http_fetch(capitals), Bytes(std::string_view("ok")));
  EXPECT_EQ(capitals, Text("HTTP://" + server.host() + "/y"));
  EXPECT_TRUE(server.requests().at(1).starts_with("GET /y HTTP/1.1\r\n"));
}

// A deadline of 0 or -3 seconds gives the time-out text even though the server has its answer
// ready.
TEST(Runner, ZeroOrNegativeTimeOutAlwaysTimesOut) {
  ScriptedServer server({http_response("200 OK", "", "ok")});
  for (const std::int32_t seconds : {0, -3}) {
    FetchOptions o;
    o.timeout_seconds = seconds;
    Text address(server.url("/"));
    EXPECT_EQ(http_fetch(address, o), text_to_bytes(fetch_timeout_text())) << seconds;
  }
}

TEST(Runner, SecureMeansTheSchemeNotAWordInTheQuery) {
  ScriptedServer server({http_response("200 OK", "", "plain")});
  Text address(server.url("/go?to=https://other"));
  EXPECT_EQ(http_fetch(address), Bytes(std::string_view("plain")));
  EXPECT_TRUE(server.requests().at(0).starts_with("GET /go?to=https://other HTTP/1.1\r\n"));
}

TEST(Cookies, NothingOfAnAbandonedTransferReachesTheStore) {
  // The answer, with its cookie, comes just after the caller has given up.
  ScriptedServer server(
      [](std::size_t n, const std::string&) {
        if (n == 0) {
          // The reply comes at 1100 ms, which is 100 ms past the one-second deadline set below. So
          // the cookie arrives after the fetch has given up.
          return Reply{http_response("200 OK", "Set-Cookie: late=1; Path=/\r\n", "late"), 1100ms};
        }
        return Reply{http_response("200 OK", "", "next")};
      },
      "127.0.0.5");
  FetchOptions o;
  o.timeout_seconds = 1;
  EXPECT_EQ(fetch(server.url("/slow"), o).body, text_to_bytes(fetch_timeout_text()));
  std::this_thread::sleep_for(1500ms);  // the answer has arrived by now
  EXPECT_EQ(fetch(server.url("/after")).body, Bytes(std::string_view("next")));
  ASSERT_EQ(server.request_count(), 2U);
  EXPECT_EQ(server.requests()[1].find("Cookie"), std::string::npos) << server.requests()[1];
}

TEST(ComposeRequestHeaders, PresenceRules) {
  const Text address("http://h/x");
  const Bytes body(std::string_view("b"));
  const Text get("GET");
  const Text post("POST");
  const auto compose = [&](const char* caller, const Text& method, const Text& cookies = Text()) {
    return compose_request_headers(Text(caller), address, method, body, cookies).str();
  };
  const std::string referer = "Referer: http://h/x\r\n";
  EXPECT_EQ(compose("", get), std::string(kDefaultAccept) + referer + "Accept-Language: zh-cn\r\n");
  // The check for a caller line ignores case and finds the word anywhere. "accept-language" holds
  // "accept", so it stops both the default Accept and Accept-Language, leaving only Referer.
  EXPECT_EQ(compose("accept-language: en\r\n", get), "accept-language: en\r\n" + referer);
  // A caller Referer takes the place of the one built from the address.
  EXPECT_EQ(compose("Referer: x\r\n", get),
            std::string("Referer: x\r\n") + kDefaultAccept + "Accept-Language: zh-cn\r\n");
  // "refererno" holds "referer", so no Referer is added, while Accept and Accept-Language still
  // are.
  EXPECT_EQ(compose("refererno\r\n", get),
            "refererno\r\n" + std::string(kDefaultAccept) + "Accept-Language: zh-cn\r\n");
  // A POST adds the form Content-Type and a Content-Length equal to the body size, here 1.
  EXPECT_EQ(compose("", post),
            std::string(kDefaultAccept) + referer +
                "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 1\r\n");
  // Blank cookies still give a Cookie line with their blanks, and the composed text then ends with
  // an extra empty line.
  EXPECT_EQ(compose("", get, Text("   ")), std::string(kDefaultAccept) + referer +
                                               "Accept-Language: zh-cn\r\nCookie:    \r\n\r\n");
  // Words in the address count too, through the Referer line.
  EXPECT_EQ(compose_request_headers(Text(), Text("http://h/?Content-Length"), post, body, Text())
                .str()
                .find("Content-Length: 1"),
            std::string::npos);
  // The agent is the trimmed value between "User-Agent:" and CRLF. A line without CRLF gives empty
  // text, and no such line gives the default agent.
  EXPECT_EQ(request_user_agent(Text("User-Agent:  X-Agent 1.0  \r\n")), Text("X-Agent 1.0"));
  EXPECT_EQ(request_user_agent(Text("User-Agent: X")), Text());
  EXPECT_EQ(request_user_agent(Text("Accept: */*\r\n")), Text(kDefaultUserAgent));
}

TEST(CollectCookies, ValueBeforeTheFirstSemicolonOfEachSetCookieLine) {
  EXPECT_EQ(collect_cookies(
                Text("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n")),
            Text("a=1;;"));
  // The header name is found in lower case too, and a value that ends at a semicolon with no blank
  // after it still counts.
  EXPECT_EQ(collect_cookies(Text("HTTP/1.1 200 OK\r\nset-cookie: c=3;x\r\n\r\n")), Text("c=3;"));
  EXPECT_EQ(collect_cookies(Text("HTTP/1.1 200 OK\r\nX: y\r\n\r\n")), Text());
  // A Set-Cookie that follows a 0x1A byte on the same line is still collected.
  EXPECT_EQ(collect_cookies(Text("HTTP/1.1 200 OK\r\nA: \x1A"
                                 "Set-Cookie: d=4; p\r\n\r\n")),
            Text("d=4;"));
}

}  // namespace
}  // namespace velmora
