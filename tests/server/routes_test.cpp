// The routes without a socket: a request in, a response out.
#include "server/routes/routes.h"

#include <gtest/gtest.h>

#include "server/routes/pages.h"
#include "server/store/codes.h"
#include "server/store/sqlite_store.h"

namespace velmora::server {
namespace {

// As the expected page text below shows, lx names the one greeted in the h1 and cl the one who
// sends the greeting.
const std::string kGreeting = "/qingrenjie/1314.asp?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD";

class RoutesTest : public ::testing::Test {
 protected:
  // An in-memory store and a limiter built with zeros, which the policy test shows never refuses.
  // The link policy allows only the page's own host.
  RoutesTest()
      : store_(open_sqlite_store(":memory:")),
        limiter_(0, 0),
        routes_(RouteSettings{BaseAddress{"http", "127.0.0.1:8080"},
                              make_link_policy(BaseAddress{"http", "127.0.0.1:8080"}, {})},
                *store_, limiter_) {}

  Response get(const std::string& target, std::string_view if_none_match = {}) {
    Request request;
    request.method = "GET";
    request.target = target;
    request.if_none_match = if_none_match;
    request.client = "127.0.0.1";
    return routes_.respond(request);
  }

  Response shorten(const std::string& body,
                   std::string_view type = "application/x-www-form-urlencoded") {
    Request request;
    request.method = "POST";
    request.target = "/index.php/url/shorten";
    request.content_type = type;
    request.body = body;
    request.client = "127.0.0.1";
    return routes_.respond(request);
  }

  // Escapes every byte, even letters, so the form field decodes to exactly the link; 'h' (0x68)
  // becomes "%68".
  static std::string form_of(std::string_view link) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string body = "url=";
    for (const char c : link) {
      body += '%';
      body += digits[static_cast<unsigned char>(c) >> 4U];
      body += digits[static_cast<unsigned char>(c) & 0xFU];
    }
    return body;
  }

  // store_ and limiter_ are declared before routes_, so they are built before the constructor
  // hands them to routes_.
  std::unique_ptr<LinkStore> store_;
  RateLimiter limiter_;
  Routes routes_;
};

TEST_F(RoutesTest, TheGreetingPageCarriesItsHeadersAndBothNames) {
  const Response page = get(kGreeting);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.header("Content-Security-Policy").find("default-src 'none'"),
            std::string_view::npos);
  EXPECT_EQ(page.header("Content-Security-Policy").find("script"), std::string_view::npos);
  EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(page.header("Referrer-Policy"), "no-referrer");
  EXPECT_NE(page.body.find("<html lang=\"zh-CN\">"), std::string::npos);
  EXPECT_NE(page.body.find("<title>张三 送给 李四 的情人节祝福</title>"), std::string::npos);
  EXPECT_NE(page.body.find("<meta property=\"og:title\" content=\"张三 送给 李四"),
            std::string::npos);
  EXPECT_NE(page.body.find("<h1>李四</h1>"), std::string::npos);
  EXPECT_NE(page.body.find("prefers-reduced-motion"), std::string::npos);
  EXPECT_EQ(page.body.find("<script"), std::string::npos);
  // Nothing is loaded from another host: the absolute addresses are only those
  // that name the page and its card for chat apps.
  for (auto at = page.body.find("http"); at != std::string::npos;
       at = page.body.find("http", at + 1)) {
    // Up to 40 characters before each "http", fewer when it sits nearer the start of the body.
    const std::string before = page.body.substr(at > 40 ? at - 40 : 0, at > 40 ? 40 : at);
    const bool named = before.ends_with("content=\"") || before.ends_with("itemtype=\"") ||
                       before.ends_with("<link itemprop=\"image\" href=\"");
    EXPECT_TRUE(named) << page.body.substr(at > 40 ? at - 40 : 0, 80);
  }
}

TEST_F(RoutesTest, TheGreetingPageNamesItsPreviewCard) {
  const Response page = get(kGreeting);
  ASSERT_EQ(page.status, 200);
  // Inside HTML attributes the '&' between the two query fields is written as "&amp;".
  const std::string query = "lx=%C0%EE%CB%C4&amp;cl=%D5%C5%C8%FD";
  const std::string card = "http://127.0.0.1:8080/card.png?" + query;
  const std::pair<std::string, std::string> tags[] = {
      {"property=\"og:url\"", "http://127.0.0.1:8080/qingrenjie/1314.asp?" + query},
      {"property=\"og:image\"", card},
      {"property=\"og:image:type\"", "image/png"},
      {"property=\"og:image:width\"", "1200"},
      {"property=\"og:image:height\"", "630"},
      {"property=\"og:image:alt\"", "张三 送给 李四 的情人节贺卡"},
      {"name=\"twitter:card\"", "summary_large_image"},
      {"itemprop=\"name\"", "张三 送给 李四 的情人节祝福"},
      {"itemprop=\"description\"", "李四，张三 想对你说：情人节快乐！一生一世，一心一意。"},
  };
  for (const auto& [attribute, content] : tags) {
    EXPECT_NE(page.body.find("<meta " + attribute + " content=\"" + content + "\">"),
              std::string::npos)
        << attribute;
  }
  EXPECT_NE(page.body.find("itemscope itemtype=\"https://schema.org/CreativeWork\""),
            std::string::npos);
  EXPECT_NE(page.body.find("<link itemprop=\"image\" href=\"" + card + "\">"), std::string::npos);
  EXPECT_NE(page.body.find("<img src=\"/qr.svg?" + query + "\""), std::string::npos);
  // Shown only on a wide screen: never on a phone, nor on paper.
  EXPECT_NE(page.body.find(".qr{display:none}"), std::string::npos);
  EXPECT_NE(page.body.find("@media screen and (min-width:70rem){.qr{display:flex"),
            std::string::npos);
  // The addresses name the page as the program writes it, whatever else the
  // query holds.
  const Response reordered = get("/qingrenjie/1314.asp?x=1&cl=%D5%C5%C8%FD&lx=%C0%EE%CB%C4");
  EXPECT_NE(reordered.body.find("<meta property=\"og:image\" content=\"" + card + "\">"),
            std::string::npos);
  EXPECT_EQ(reordered.header("ETag"), page.header("ETag"));
}

TEST_F(RoutesTest, TheCardIsAPngWithItsEntityTag) {
  const std::string target = "/card.png?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD";
  Request request;
  request.method = "GET";
  request.target = target;
  request.client = "127.0.0.1";
  // respond_at_once gives no answer until the card has been drawn; respond below draws it.
  EXPECT_FALSE(routes_.respond_at_once(request)) << "not drawn yet: a drawing worker draws it";
  const Response card = get(target);
  ASSERT_EQ(card.status, 200);
  EXPECT_EQ(card.header("Content-Type"), "image/png");
  EXPECT_TRUE(card.body.starts_with("\x89PNG"));
  EXPECT_NE(card.header("Cache-Control").find("max-age="), std::string_view::npos);
  const std::string etag(card.header("ETag"));
  ASSERT_FALSE(etag.empty());
  const auto cached = routes_.respond_at_once(request);
  ASSERT_TRUE(cached) << "drawn once, then answered from memory";
  EXPECT_EQ(cached->body, card.body);
  request.if_none_match = etag;
  const auto not_modified = routes_.respond_at_once(request);
  ASSERT_TRUE(not_modified);
  EXPECT_EQ(not_modified->status, 304);
  EXPECT_TRUE(not_modified->body.empty());
  EXPECT_EQ(get(target, etag).status, 304);
  // One drawing in all: the cached, 304 and conditional answers above came from memory.
  EXPECT_EQ(routes_.settings().cards->drawn(), 1U);
  EXPECT_NE(get("/card.png?lx=%41&cl=%42").header("ETag"), etag);
  // A card or QR code needs both names; with one missing, the answer is 404.
  EXPECT_EQ(get("/card.png?lx=%41").status, 404);
  EXPECT_EQ(get("/qr.svg?cl=%41").status, 404);
}

TEST_F(RoutesTest, AMatchingEntityTagGivesNotModified) {
  const Response page = get(kGreeting);
  const std::string etag(page.header("ETag"));
  ASSERT_FALSE(etag.empty());
  EXPECT_EQ(get(kGreeting, etag).status, 304);
  EXPECT_TRUE(get(kGreeting, etag).body.empty());
  // A list of tags matches when any of them does, a weak "W/" one included.
  EXPECT_EQ(get(kGreeting, "\"other\", W/" + etag).status, 304);
  EXPECT_EQ(get(kGreeting, "\"other\"").status, 200);
  EXPECT_NE(get("/qingrenjie/1314.asp?lx=%41&cl=%42").header("ETag"), etag);
}

TEST_F(RoutesTest, HostileNamesStayText) {
  const std::string hostile =
      "/qingrenjie/1314.asp?lx=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E"
      "&cl=%22%3E%3Cscript%3E";
  const Response page = get(hostile);
  ASSERT_EQ(page.status, 200);
  // One image: the QR code's.
  EXPECT_EQ(page.body.find("<img"), page.body.find("<img src=\"/qr.svg?"));
  EXPECT_EQ(page.body.find("<img", page.body.find("<img") + 1), std::string::npos);
  EXPECT_EQ(page.body.find("<script"), std::string::npos);
  EXPECT_NE(page.body.find("<h1>&lt;img src=x onerror=alert(1)&gt;</h1>"), std::string::npos);
  EXPECT_NE(page.body.find("content=\"&quot;&gt;&lt;script&gt; 送给"), std::string::npos);
  // Unescaped in the query, the same characters stay text in the addresses.
  const Response raw = get("/qingrenjie/1314.asp?lx=\"><script>&cl='<b>");
  ASSERT_EQ(raw.status, 200);
  EXPECT_EQ(raw.body.find("<script"), std::string::npos);
  EXPECT_EQ(raw.body.find("'<b>"), std::string::npos);
  EXPECT_NE(raw.body.find("card.png?lx=&quot;&gt;&lt;script&gt;&amp;cl=&#39;&lt;b&gt;\""),
            std::string::npos);
}

// No query, no cl, and an empty lx each give the same 400 page.
TEST_F(RoutesTest, AnIncompleteLinkGetsAFriendlyPage) {
  for (const char* target :
       {"/qingrenjie/1314.asp", "/qingrenjie/1314.asp?lx=%41", "/qingrenjie/1314.asp?lx=&cl=%41"}) {
    const Response page = get(target);
    EXPECT_EQ(page.status, 400) << target;
    EXPECT_NE(page.body.find("这个链接不完整"), std::string::npos) << target;
  }
}

TEST_F(RoutesTest, ShorteningAnswersWithTheMarkersAndKeepsTheCode) {
  const std::string link = "http://127.0.0.1:8080" + kGreeting;
  const Response answer = shorten(form_of(link));
  ASSERT_EQ(answer.status, 200);
  const auto left = answer.body.find(kLeftMarker);
  ASSERT_NE(left, std::string::npos);
  const auto start = left + kLeftMarker.size();
  const auto right = answer.body.find(kRightMarker, start);
  ASSERT_NE(right, std::string::npos);
  const std::string short_link = answer.body.substr(start, right - start);
  EXPECT_TRUE(short_link.starts_with("http://127.0.0.1:8080/"));
  EXPECT_TRUE(is_code(short_link.substr(22)));
  // The short link sits in the body unescaped, since escapes are decoded by the client.
  EXPECT_EQ(answer.body.find('%'), std::string::npos) << "the client decodes escapes";
  // A second shortening of the same link gives back the same short link.
  EXPECT_NE(shorten(form_of(link)).body.find(short_link), std::string::npos);

  // Cutting 21 characters keeps the leading '/', so the target is "/" plus the code.
  const Response redirect = get(short_link.substr(21));
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.header("Location"), link);
}

TEST_F(RoutesTest, OtherPathsAndMethods) {
  // A target with a code's shape that was never stored gets the friendly 404 page.
  const Response unknown = get("/ZZZZZZZ");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_NE(unknown.body.find("找不到"), std::string::npos);
  EXPECT_EQ(get("/nothing/here").status, 404);
  EXPECT_EQ(get("/healthz").status, 200);
  const Response icon = get("/favicon.ico");
  EXPECT_EQ(icon.header("Content-Type"), "image/svg+xml");
  EXPECT_NE(icon.body.find("<svg"), std::string::npos);
  Request put;
  put.method = "PUT";
  put.target = kGreeting;
  EXPECT_EQ(routes_.respond(put).status, 405);
  // A 405 names the methods the route takes in its Allow field.
  EXPECT_EQ(routes_.respond(put).header("Allow"), "GET, HEAD");
  EXPECT_EQ(get("/index.php/url/shorten").status, 405);
}

TEST_F(RoutesTest, ShorteningIsRateLimitedPerClient) {
  // A burst of two, refilled at two a minute, so a third request in the same instant is refused.
  RateLimiter tight(2, 2);
  // Same settings and store as the fixture, but with the tight limiter; routes_ keeps its
  // unlimited one.
  const Routes routes(routes_.settings(), *store_, tight);
  Request request;
  request.method = "POST";
  request.target = "/index.php/url/shorten";
  request.content_type = "application/x-www-form-urlencoded";
  const std::string body = form_of("http://127.0.0.1:8080" + kGreeting);
  request.body = body;
  request.client = "10.0.0.1";
  EXPECT_EQ(routes.respond(request).status, 200);
  EXPECT_EQ(routes.respond(request).status, 200);
  const Response refused = routes.respond(request);
  EXPECT_EQ(refused.status, 429);
  // The refusal carries no marker, so no short link can be read from it.
  EXPECT_EQ(refused.body.find(kLeftMarker), std::string::npos);
  // Another client address has its own bucket and is served.
  request.client = "10.0.0.2";
  EXPECT_EQ(routes.respond(request).status, 200);
}

}  // namespace
}  // namespace velmora::server
