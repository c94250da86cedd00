// The real service as a process on 127.0.0.1, with a real SQLite file, and the
// program's own short-link client talking to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/shortlink/short_link.h"
#include "core/text/web/percent.h"
#include "each_store.h"
#include "raw_http.h"
#include "service_process.h"
#include "support/gbk.h"

namespace velmora {
namespace {

using testing::raw_exchange;
using testing::raw_get;
using testing::raw_post;
using testing::ServiceProcess;

// Held as a std::string so answer bodies can be searched for it with find.
const std::string kLeft(kShortLinkLeftMarker);

// Every test runs with each store: an SQLite file and a PostgreSQL database.
class ServiceTest : public testing::EachStore {
 protected:
  ServiceTest() : EachStore("service") {}

  // --store and store_ go first, so extra options follow them; EXPECT is used here because gtest's
  // ASSERT cannot appear in a function that returns a value, so each test asserts the port itself.
  std::unique_ptr<ServiceProcess> start(std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--store", store_});
    auto service = std::make_unique<ServiceProcess>(extra);
    EXPECT_NE(service->port(), 0) << "velmora-server did not start";
    return service;
  }

  // The greeting-page link as the program builds it.
  static Text long_link(const ServiceProcess& service, const Text& loved_one, const Text& sender) {
    // Built on the running service's own port, with both names passed through
    // percent_encode_each_byte so their bytes travel as escapes in the query.
    return Text("http://127.0.0.1:" + std::to_string(service.port()) + "/qingrenjie/1314.asp?lx=" +
                percent_encode_each_byte(loved_one.view(), false).str() +
                "&cl=" + percent_encode_each_byte(sender.view(), false).str());
  }

  static ShortenerEndpoint endpoint(const ServiceProcess& service) {
    return ShortenerEndpoint{Text(service.base() + "/index.php/url/shorten"), 10};
  }
};

// Each TEST_P runs once per store, with the store name as the test's suffix, e.g.
// Stores/ServiceTest.Name/sqlite.
INSTANTIATE_TEST_SUITE_P(Stores, ServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param_info) { return param_info.param; });

TEST_P(ServiceTest, TheProgramsClientGetsAShortLinkThatLeadsToThePage) {
  auto service = start();
  ASSERT_NE(service->port(), 0);
  // Both names go through testing::gbk before encoding, so the service gets GBK bytes while the
  // page check below looks for the names as written in the source.
  const Text link = long_link(*service, testing::gbk("李四"), testing::gbk("张三"));
  const Text short_link = shorten_link(link, endpoint(*service));
  ASSERT_FALSE(short_link.empty());
  EXPECT_TRUE(short_link.str().starts_with(service->base() + "/")) << short_link.str();
  // The link is the base, a slash and a seven-character code, hence 8 more than the base's length.
  EXPECT_EQ(short_link.size(), service->base().size() + 8);
  // Shortening the same long link again must give back the code already stored.
  EXPECT_EQ(shorten_link(link, endpoint(*service)), short_link) << "same link, same code";

  // Cutting off the base leaves just the path, such as /abcdefg, for a raw request.
  const std::string code_path = short_link.str().substr(service->base().size());
  const auto redirect = raw_get(service->port(), code_path);
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.header("Location"), link.str());

  const auto page = raw_get(service->port(), link.str().substr(service->base().size()));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<h1>李四</h1>"), std::string::npos);
  EXPECT_NE(page.body.find("张三"), std::string::npos);
  // The declared length must match the bytes actually sent.
  EXPECT_EQ(page.header("Content-Length"), std::to_string(page.body.size()));

  // HEAD gets the redirect's status without a body.
  const auto head = raw_get(service->port(), code_path, "", "HEAD");
  EXPECT_EQ(head.status, 302);
  EXPECT_TRUE(head.body.empty());
  const auto etag = page.header("ETag");
  // Sending the page's own ETag back in If-None-Match must give 304 with an empty body.
  const auto again = raw_get(service->port(), link.str().substr(service->base().size()),
                             "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());

  // After a restart (on another port) the short link still resolves.
  EXPECT_EQ(service->stop(), 0);
  // output() is filled only once the process has ended, so stop must come before this check.
  EXPECT_NE(service->output().find("\"POST /index.php/url/shorten\" shorten 200"),
            std::string::npos)
      << "one access-log line per request";
  // The new process uses the same store_, so the code stored before the restart must still
  // redirect even though the port differs.
  auto restarted = start();
  ASSERT_NE(restarted->port(), 0);
  const auto after = raw_get(restarted->port(), code_path);
  EXPECT_EQ(after.status, 302);
  EXPECT_EQ(after.header("Location"), link.str());
}

// The port is named once the service is ready: a SIGTERM sent at once, before
// any request, finds it catching the signal, and it stops cleanly.
TEST_P(ServiceTest, ASigtermRightAfterThePortIsNamedStopsTheServiceCleanly) {
  // Five rounds make a race between startup and signal handling likelier to show; ending() says
  // how a failed round ended.
  for (int run = 0; run < 5; ++run) {
    auto service = start();
    ASSERT_NE(service->port(), 0);
    EXPECT_EQ(service->stop(), 0) << "run " << run << ": " << service->ending();
  }
}

TEST_P(ServiceTest, MetricsCountRequestsErrorsAndLinksForLoopbackClientsOnly) {
  auto service = start();
  ASSERT_NE(service->port(), 0);
  const Text link = long_link(*service, Text("Amy"), Text("Tom"));
  const Text short_link = shorten_link(link, endpoint(*service));
  ASSERT_FALSE(short_link.empty());
  EXPECT_EQ(raw_get(service->port(), short_link.str().substr(service->base().size())).status, 302);
  // /ZZZZZZZ is a code never issued, so it counts as a redirect answered 404.
  EXPECT_EQ(raw_get(service->port(), "/ZZZZZZZ").status, 404);
  const auto metrics = raw_get(service->port(), "/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_EQ(metrics.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  // Each line is matched whole, with its trailing newline, so a count of 10 cannot pass as 1;
  // every count is 1 because this process is new.
  for (const char* line : {
           "velmora_http_requests_total{route=\"shorten\",status=\"200\"} 1\n",
           "velmora_http_requests_total{route=\"redirect\",status=\"302\"} 1\n",
           "velmora_http_requests_total{route=\"redirect\",status=\"404\"} 1\n",
           "velmora_http_request_duration_seconds_count{route=\"shorten\"} 1\n",
           "velmora_store_errors_total 0\n",
           "velmora_links_created_total 1\n",
           "velmora_links_stored 1\n",
       }) {
    EXPECT_NE(metrics.body.find(line), std::string::npos) << line << "in\n" << metrics.body;
  }
  // The metrics route answers GET only.
  EXPECT_EQ(raw_post(service->port(), "/metrics", "x=1").status, 405);
  EXPECT_EQ(service->stop(), 0);

  // --metrics nobody closes the route, which then answers 404.
  auto closed = start({"--metrics", "nobody"});
  ASSERT_NE(closed->port(), 0);
  EXPECT_EQ(raw_get(closed->port(), "/metrics").status, 404);
}

struct BadInput {
  const char* what;
  int status;
  std::string request;  // a complete request; "PORT" stands for the service's port
};

TEST_P(ServiceTest, BadInputGetsItsStatusAndNoMarkersAndTheServiceGoesOn) {
  // With --rate-limit 0 the many shorten requests below each meet their own check instead of a
  // 429.
  auto service = start({"--rate-limit", "0"});
  ASSERT_NE(service->port(), 0);
  const std::string base = service->base();
  // Builds a complete shorten POST with the right Content-Length and Connection: close, so each
  // case gets one answer on its own connection.
  auto form = [](const std::string& body,
                 const std::string& type = "application/x-www-form-urlencoded") {
    return "POST /index.php/url/shorten HTTP/1.1\r\nHost: x\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
  };
  auto encoded = [](const std::string& link) {
    return "url=" + percent_encode_each_byte(link, false).str();
  };
  // A valid greeting link on the service's own base; the cases below break it one way at a time.
  const std::string page = base + "/qingrenjie/1314.asp?lx=%41&cl=%42";
  // Sizes are picked to pass each limit: 2100 extra bytes exceed the 2048 link limit and 9000
  // exceed 8 KiB; substr(4) drops the url= prefix so the same value is sent under another field
  // name.
  const std::vector<BadInput> cases = {
      {"wrong content type", 415, form(encoded(page), "text/plain")},
      {"no url field", 400, form("link=" + encoded(page).substr(4))},
      {"malformed escape", 400, form("url=%68%7")},
      {"invalid UTF-8", 400, form("url=%68%FF%FE")},
      {"control byte", 400, form(encoded(page + "\n"))},
      {"link over 2048 bytes", 400, form(encoded(page + std::string(2100, 'a')))},
      {"foreign host", 403, form(encoded("http://evil.example/qingrenjie/1314.asp?lx=%41"))},
      {"not the greeting page", 403, form(encoded(base + "/elsewhere"))},
      {"not http", 403, form(encoded("ftp://127.0.0.1/qingrenjie/1314.asp"))},
      {"body over 8 KiB", 413, form("url=" + std::string(9000, 'a'))},
      {"header over 8 KiB", 431,
       "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n"},
      {"not HTTP at all", 400, "HELLO\r\n\r\n"},
      {"request line over 8 KiB", 431,
       "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"chunked body over 8 KiB", 413,
       "POST /index.php/url/shorten HTTP/1.1\r\nHost: x\r\nContent-Type: "
       "application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n2328\r\n" +
           std::string(9000, 'a') + "\r\n0\r\n\r\n"},
      {"Content-Length not a number", 400,
       "POST /index.php/url/shorten HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n"},
      {"two different Content-Lengths", 400,
       "POST /index.php/url/shorten HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
       "Content-Length: 4\r\n\r\nurl="},
      {"Content-Length beside chunked", 400,
       "POST /index.php/url/shorten HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"header line without a colon", 400, "GET /healthz HTTP/1.1\r\nHost x\r\n\r\n"},
      {"NUL in a header", 400,
       "GET /healthz HTTP/1.1\r\nHost: x" + std::string(1, '\0') + "y\r\n\r\n"},
      {"bad chunk size", 400,
       "POST /index.php/url/shorten HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "zz\r\nurl=\r\n0\r\n\r\n"},
      {"GET of the shortener", 405,
       "GET /index.php/url/shorten HTTP/1.1\r\nHost: x\r\n"
       "Connection: close\r\n\r\n"},
      {"unknown code", 404, "GET /ZZZZZZZ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"unknown path", 404, "GET /admin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
  };
  // Each bad request is followed by /healthz, which must still answer 200, and no answer may
  // contain the kLeft marker.
  for (const auto& c : cases) {
    const auto answer = raw_exchange(service->port(), c.request);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_EQ(answer.body.find(kLeft), std::string::npos) << c.what;
    EXPECT_EQ(raw_get(service->port(), "/healthz").status, 200) << "after " << c.what;
  }
}

TEST_P(ServiceTest, ShorteningIsRateLimitedAndTheFallbackHasNoMarkers) {
  auto service = start({"--rate-limit", "2"});
  ASSERT_NE(service->port(), 0);
  const Text link = long_link(*service, Text("Amy"), Text("Tom"));
  EXPECT_FALSE(shorten_link(link, endpoint(*service)).empty());
  EXPECT_FALSE(shorten_link(link, endpoint(*service)).empty());
  const auto refused = raw_post(service->port(), "/index.php/url/shorten",
                                "url=" + percent_encode_each_byte(link.view(), false).str());
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(shorten_link(link, endpoint(*service)), Text());
}

// Three pipelined requests on one connection, only the last asking to close it.
TEST_P(ServiceTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  auto service = start();
  ASSERT_NE(service->port(), 0);
  const std::string one = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  const auto answer = raw_exchange(service->port(), one + one +
                                                        "GET /healthz HTTP/1.1\r\nHost: x\r\n"
                                                        "Connection: close\r\n\r\n");
  // The test expects the first answer's status in status and the other two answers inside body, so
  // two status lines are counted there.
  EXPECT_EQ(answer.status, 200);
  std::size_t count = 0;
  for (auto at = answer.body.find("HTTP/1.1 200"); at != std::string::npos;
       at = answer.body.find("HTTP/1.1 200", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2U) << "three answers on one connection";
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(ServiceCommandLine, HelpNamesEveryOptionAndBadOptionsAreRefused) {
  std::string help;
  // Runs --help through popen and reads all it prints; pclose returns 0 only when the binary
  // exited 0.
  FILE* out = ::popen(VELMORA_SERVER_BINARY " --help", "r");
  ASSERT_NE(out, nullptr);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) help.append(buffer, n);
  EXPECT_EQ(::pclose(out), 0);
  for (const char* option : {"--listen", "--port", "--public-base", "--store", "--allow",
                             "--rate-limit", "--threads", "--max-connections", "--metrics",
                             "--request-timeout", "--store-connections", "postgresql://"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // std::system returns non-zero when the binary exits non-zero; 2>/dev/null hides its complaint.
  EXPECT_NE(std::system(VELMORA_SERVER_BINARY " --port nope 2>/dev/null"), 0);
  EXPECT_NE(std::system(VELMORA_SERVER_BINARY " --bogus 2>/dev/null"), 0);
  EXPECT_NE(std::system(VELMORA_SERVER_BINARY " --metrics everyone 2>/dev/null"), 0);
}

}  // namespace
}  // namespace velmora
