/*
 * Drives the short-link client against a ScriptedServer that plays the shortening service. Each
 * test serves a canned answer page from the pages directory, then checks one of three things: the
 * exact request sent, the link picked out of the answer, or what choose_link picks between short
 * and long link. The cases cover refused answers (non-web schemes, control bytes, over-long links,
 * over-size pages), that only state 1 contacts the service, and how a timeout or a markerless page
 * keeps the long link with shortening_failed set.
 */
#include "core/shortlink/short_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/http/request_headers.h"
#include "support/gbk.h"
#include "support/scripted_server.h"

namespace velmora {
namespace {

using testing::http_response;
using testing::ScriptedServer;

// Reads a whole answer page as raw bytes, in binary so no line ending changes; a missing or empty
// file fails the calling test instead of silently serving an empty answer.
std::string page(const std::string& name) {
  std::ifstream in(std::string(VELMORA_PAGES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_FALSE(bytes.str().empty()) << name;
  return bytes.str();
}

// An endpoint at the scripted server's shortening path, with its second field brace-initialized
// empty; tests that need a deadline set timeout_seconds afterwards.
ShortenerEndpoint local(const ScriptedServer& server) {
  return ShortenerEndpoint{Text(server.url("/index.php/url/shorten")), {}};
}

TEST(ShortenLink, TheRequestOnTheWire) {
  ScriptedServer server({http_response("200 OK", "", page("plain.html"))});
  const Text long_link("http://g.example/qingrenjie/1314.asp?lx=%54&cl=%41");
  EXPECT_EQ(shorten_link(long_link, local(server)), Text("http://short/ab"));
  ASSERT_EQ(server.request_count(), 1U);
  // Every byte of the long link as "%" and two upper-case digits, letters and
  // digits included.
  const std::string body =
      "url=%68%74%74%70%3A%2F%2F%67%2E%65%78%61%6D%70%6C%65%2F%71%69%6E%67%72%65%6E%6A%69%65"
      "%2F%31%33%31%34%2E%61%73%70%3F%6C%78%3D%25%35%34%26%63%6C%3D%25%34%31";
  // The Content-Length of 154 is 4 bytes of "url=" plus 3 bytes for each of the long link's 50
  // bytes; the "%" signs already in the link are escaped again, as %25 followed by their digits.
  EXPECT_EQ(server.requests()[0],
            "POST /index.php/url/shorten HTTP/1.1\r\n"
            "Host: " +
                server.host() +
                "\r\n"
                "User-Agent: " +
                kDefaultUserAgent + "\r\n" + kDefaultAccept +
                "Referer: " + server.url("/index.php/url/shorten") +
                "\r\n"
                "Accept-Language: zh-cn\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 154\r\n"
                "\r\n" +
                body);
}

TEST(ShortenLink, AnswerPages) {
  const struct {
    const char* page;
    Text expected;
  } cases[] = {
      {"plain.html", "http://short/ab"},
      {"other_case.html", "http://short/Cd"},
      {"encoded.html", testing::gbk("http://short/中")},
      {"lf_only.html", ""},
      {"two_markers.html", "http://short/first"},
      {"chinese_before.html", "http://short/zh"},
      {"no_markers.html", ""},
      // What the service sends is untrusted: only a plain web address is taken.
      {"javascript_link.html", ""},
      {"crlf_link.html", ""},
      {"escape_link.html", ""},
      {"blank_link.html", ""},
      {"no_host_link.html", ""},
  };
  // A fresh server per page keeps each case's reply and request count apart.
  for (const auto& c : cases) {
    ScriptedServer server(
        {http_response("200 OK", "Content-Type: text/html; charset=utf-8\r\n", page(c.page))});
    EXPECT_EQ(shorten_link("http://g.example/x", local(server)), c.expected) << c.page;
  }
}

TEST(ChooseLink, OnlyStateOneShortens) {
  ScriptedServer server({http_response("200 OK", "", page("plain.html"))});
  const Text long_link("http://g.example/x");
  // States 0, 2 and -1 return the long link untouched and, as the request_count check below shows,
  // never reach the service.
  for (const std::int32_t state : {0, 2, -1}) {
    const LinkChoice choice = choose_link(state, long_link, local(server));
    EXPECT_EQ(choice.link, long_link);
    EXPECT_FALSE(choice.shortening_failed);
  }
  EXPECT_EQ(server.request_count(), 0U);
  const LinkChoice shortened = choose_link(1, long_link, local(server));
  EXPECT_EQ(shortened.link, Text("http://short/ab"));
  EXPECT_FALSE(shortened.shortening_failed);
}

TEST(ChooseLink, AFailedShorteningKeepsTheLongLinkAndSaysSo) {
  ScriptedServer markerless({http_response("200 OK", "", page("no_markers.html"))});
  const LinkChoice choice = choose_link(1, "http://g.example/x", local(markerless));
  EXPECT_EQ(choice.link, Text("http://g.example/x"));
  EXPECT_TRUE(choice.shortening_failed);

  // Answers nothing and holds the connection open; with timeout_seconds at 1 the client gives up
  // and the long link comes back flagged as failed.
  ScriptedServer silent([](std::size_t, const std::string&) {
    return testing::Reply{"", {}, true};
  });
  ShortenerEndpoint impatient = local(silent);
  impatient.timeout_seconds = 1;
  const LinkChoice timed_out = choose_link(1, "http://g.example/y", impatient);
  EXPECT_EQ(timed_out.link, Text("http://g.example/y"));
  EXPECT_TRUE(timed_out.shortening_failed);
}

TEST(ChooseLink, AHostileAnswerGivesTheWarningAndTheLongLink) {
  const std::string plain = page("plain.html");
  const std::string long_link = "http://short/" + std::string(kMaxShortLinkBytes, 'x');
  std::string padded = plain;
  // Spaces in front make the page exactly kMaxAnswerPageBytes + 1 bytes, one past the limit, with
  // markers and link intact.
  padded.insert(0, kMaxAnswerPageBytes + 1 - plain.size(), ' ');
  const struct {
    const char* what;
    std::string page;
  } cases[] = {
      {"javascript: link", page("javascript_link.html")},
      {"CR LF in the link", page("crlf_link.html")},
      {"over-long link",
       [&] {
         std::string p = plain;
         return p.replace(p.find("http://short/ab"), 15, long_link);
       }()},
      {"over-size page", padded},
  };
  for (const auto& c : cases) {
    ScriptedServer server({http_response("200 OK", "", c.page)});
    const LinkChoice choice = choose_link(1, "http://g.example/x", local(server));
    EXPECT_EQ(choice.link, Text("http://g.example/x")) << c.what;
    EXPECT_TRUE(choice.shortening_failed) << c.what;
  }
  // Just within both limits, the link is taken.
  std::string at_limit = plain;
  // The link cut to kMaxShortLinkBytes and the page padded to exactly kMaxAnswerPageBytes sit on
  // both limits at once, and the link is still taken.
  at_limit.replace(at_limit.find("http://short/ab"), 15, long_link.substr(0, kMaxShortLinkBytes));
  at_limit.insert(0, kMaxAnswerPageBytes - at_limit.size(), ' ');
  ScriptedServer server({http_response("200 OK", "", at_limit)});
  EXPECT_EQ(choose_link(1, "http://g.example/x", local(server)).link,
            Text(long_link.substr(0, kMaxShortLinkBytes)));
}

TEST(ShortLink, UsableOnlyAsAPlainWebAddress) {
  const struct {
    std::string link;
    bool usable;
  } cases[] = {
      {"http://short/ab", true},
      {"HTTPS://short/ab?x=1", true},
      {"http://s", true},
      {"javascript:alert(1)", false},
      {"ftp://short/ab", false},
      {"http://", false},
      {"http:///ab", false},
      {"http://short/a b", false},
      {"http://short/a\tb", false},
      {"http://short/a\r\nb", false},
      {"http://short/a\x1B[2J", false},
      {"http://short/a\x7F", false},
      {" http://short/ab", false},
      {"http://short/" + std::string(kMaxShortLinkBytes - 13, 'x'), true},
      {"http://short/" + std::string(kMaxShortLinkBytes - 12, 'x'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_usable_short_link(Text(c.link)), c.usable) << c.link;
}

TEST(ShortenerEndpoint, BuiltFromTheHost) {
  EXPECT_EQ(shortener_endpoint("s.example").address,
            Text("http://s.example/index.php/url/shorten"));
  EXPECT_FALSE(shortener_endpoint("s.example").timeout_seconds.has_value());
}

}  // namespace
}  // namespace velmora
