// The service as the public internet meets it: clients told apart behind a
// trusted proxy, limits per client, requests the standard refuses, log lines
// that cannot be forged, a port that is taken, and links taken down.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/text/web/percent.h"
#include "each_store.h"
#include "raw_http.h"
#include "server/store/codes.h"
#include "service_process.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::raw_exchange;
using testing::raw_exchange_from;
using testing::RawResponse;
using testing::ServiceProcess;

// Used both as a GET target and, after a base, as a long link to shorten. The log test expects its
// query not to appear in the log as written.
const std::string kPage = "/qingrenjie/1314.asp?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD";

// Builds a complete HTTP/1.1 GET with a Host header. Each extra header must end in "\r\n", because
// it is placed just before Connection: close.
std::string get(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: love.example\r\n" + extra +
         "Connection: close\r\n\r\n";
}

std::string shorten(const std::string& link, const std::string& extra = "") {
  const std::string body = "url=" + percent_encode_each_byte(link, false).str();
  // Content-Length is taken from the encoded body's byte count, so it matches whatever
  // percent_encode_each_byte produced.
  return "POST /index.php/url/shorten HTTP/1.1\r\nHost: love.example\r\n" + extra +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The code at the end of the short link in an answer page.
std::string code_in(const RawResponse& answer, const std::string& base) {
  const auto at = answer.body.find(base + "/");
  // Takes the 7 characters after base + "/", or returns "" when the base is absent. TakeDown
  // checks the size to catch a short or missing code.
  return at == std::string::npos ? "" : answer.body.substr(at + base.size() + 1, 7);
}

// One SQLite file in a folder named by process id. TearDown removes the whole folder.
class FrontDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("velmora-front-door-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string store() const { return (folder_ / "links.sqlite3").string(); }
  std::filesystem::path folder_;
};

TEST_F(FrontDoor, BehindATrustedProxyEachClientHasItsOwnLimitsAndNoneIsLoopback) {
  ServiceProcess service(
      {"--store", store(), "--rate-limit", "2", "--trusted-proxy", "127.0.0.1/32,::1"});
  ASSERT_NE(service.port(), 0);
  const auto port = service.port();
  const std::string link = service.base() + kPage;
  auto via_proxy = [&](const std::string& request) {
    return raw_exchange_from("127.0.0.1", port, request).status;
  };
  const std::string first = "X-Forwarded-For: 203.0.113.1\r\n";
  const std::string second = "X-Forwarded-For: 203.0.113.2\r\n";
  EXPECT_EQ(via_proxy(shorten(link, first)), 200);
  EXPECT_EQ(via_proxy(shorten(link, first)), 200);
  EXPECT_EQ(via_proxy(shorten(link, first)), 429);
  EXPECT_EQ(via_proxy(shorten(link, second)), 200) << "another client is not affected";
  // What the client itself wrote left of the proxy's entry is not believed.
  EXPECT_EQ(via_proxy(shorten(link, "X-Forwarded-For: 198.51.100.9, 203.0.113.1\r\n")), 429);
  // From a peer that is no trusted proxy the header is ignored: keyed by the peer.
  const std::string forged = "X-Forwarded-For: 203.0.113.77\r\n";
  EXPECT_EQ(raw_exchange_from("127.0.0.2", port, shorten(link, forged)).status, 200);
  EXPECT_EQ(raw_exchange_from("127.0.0.2", port, shorten(link, forged)).status, 200);
  EXPECT_EQ(raw_exchange_from("127.0.0.2", port, shorten(link, forged)).status, 429);
  // /metrics: refused through the proxy (even for a client on its machine),
  // answered directly.
  EXPECT_EQ(via_proxy(get("/metrics", "X-Forwarded-For: 127.0.0.1\r\n")), 404);
  EXPECT_EQ(via_proxy(get("/metrics", first)), 404);
  // Without a proxy in between, /metrics is answered.
  EXPECT_EQ(raw_exchange(port, get("/metrics")).status, 200);
  // The log is searched only after the service has stopped.
  EXPECT_EQ(service.stop(), 0);
  // The log names the client the proxy saw, not the proxy.
  EXPECT_NE(service.output().find(" 203.0.113.1 \"POST /index.php/url/shorten\" shorten 429"),
            std::string::npos)
      << service.output();
  EXPECT_NE(service.output().find(" 127.0.0.2 \"POST"), std::string::npos);
}

TEST_F(FrontDoor, GuessingCodesMeets429AndLeavesOthersServed) {
  ServiceProcess service({"--store", store(), "--guess-limit", "30"});
  ASSERT_NE(service.port(), 0);
  int refused_at = -1;
  for (int i = 0; i < 100 && refused_at < 0; ++i) {
    std::string path = "/Zz";
    // Appends the digits of i, least significant first, as kCodeAlphabet letters, then pads with
    // kCodeAlphabet[0] until the path is 1 + kCodeLength long. So each i gives its own unknown
    // code.
    for (int n = i; path.size() < 1 + server::kCodeLength; n /= 10) {
      path += server::kCodeAlphabet[static_cast<std::size_t>(n % 10)];
    }
    const auto answer = raw_exchange_from("127.0.0.2", service.port(), get(path));
    if (answer.status == 429) {
      refused_at = i;
    } else {
      EXPECT_EQ(answer.status, 404) << path;
    }
  }
  // refused_at == 30 means requests 0 to 29 got 404 and the request at index 30 was the first 429.
  EXPECT_EQ(refused_at, 30) << "the 31st unknown code in a minute is refused";
  const auto refused = raw_exchange_from("127.0.0.2", service.port(), get("/Zz23456"));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.header("Retry-After"), "60");
  EXPECT_NE(refused.body.find("请求太频繁"), std::string::npos) << "a friendly page";
  EXPECT_EQ(raw_exchange_from("127.0.0.3", service.port(), get("/Zz23456")).status, 404);
  EXPECT_EQ(raw_exchange_from("127.0.0.2", service.port(), get(kPage)).status, 200)
      << "pages are not limited";
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(FrontDoor, ConnectionsPerClientAreCapped) {
  ServiceProcess service({"--store", store(), "--max-connections-per-client", "4"});
  ASSERT_NE(service.port(), 0);
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(service.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    held.push_back(fd);
  }
  std::this_thread::sleep_for(200ms);  // the service has accepted them
  // A fifth connection from the same address is closed without an answer, which shows as status 0.
  // Another address is still served.
  EXPECT_EQ(raw_exchange(service.port(), get("/healthz")).status, 0) << "a fifth is closed";
  EXPECT_EQ(raw_exchange_from("127.0.0.2", service.port(), get("/healthz")).status, 200);
  for (const int fd : held) ::close(fd);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(raw_exchange(service.port(), get("/healthz")).status, 200);
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(FrontDoor, RequestsTheStandardRefusesAndLinesThatCannotBeForged) {
  ServiceProcess service({"--store", store()});
  ASSERT_NE(service.port(), 0);
  const auto port = service.port();
  // HTTP/1.1 without a Host, or with two, gets 400, while HTTP/1.0 without one is served. A quote
  // or raw byte in the target reaches routing and gets 404. A quote in the method gets 400.
  const std::tuple<const char*, int> cases[] = {
      {"GET /healthz HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
      {"GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\nConnection: close\r\n\r\n", 400},
      {"GET /healthz HTTP/1.0\r\n\r\n", 200},
      {"GET /healthz HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 200},
      {"GET /a\"-200-fake HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 404},
      {"GET /\xC0\xEE\\x HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 404},
      {"GE\"T /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 400},
  };
  for (const auto& [request, status] : cases) {
    EXPECT_EQ(raw_exchange(port, request).status, status) << request;
  }
  EXPECT_EQ(raw_exchange(port, get(kPage)).status, 200);
  EXPECT_EQ(service.stop(), 0);
  const std::string& log = service.output();
  // In the log, a quote in the target is written as \x22, a raw byte as lowercase \xNN and a
  // backslash as \x5c. So the quoted field cannot be closed early.
  EXPECT_NE(log.find("\"GET /a\\x22-200-fake\" other 404"), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /\\xc0\\xee\\x5cx\" other 404"), std::string::npos) << log;
  // The page's query is logged in this replaced form, and the next check confirms that its encoded
  // text never appears.
  EXPECT_NE(log.find("\"GET /qingrenjie/1314.asp?<31>\" greeting 200"), std::string::npos) << log;
  EXPECT_EQ(log.find("%C0%EE"), std::string::npos) << "no name in the log";
  // Every line has exactly two quotes: a field cannot end early.
  std::size_t start = 0;
  // Splits the log on '\n'. A last line without a newline is still checked, because substr with an
  // npos end takes the rest of the log before the loop breaks.
  while (start < log.size()) {
    const auto end = log.find('\n', start);
    const std::string line = log.substr(start, end - start);
    // Only lines containing ' "', meaning request lines with a quoted field, are held to exactly
    // two quotes.
    if (line.find(" \"") != std::string::npos) {
      EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 2) << line;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

TEST_F(FrontDoor, ASecondInstanceOnATakenPortRefusesToStart) {
  ServiceProcess first({"--store", store()});
  ASSERT_NE(first.port(), 0);
  // Runs the server binary through the shell on the port the first instance holds. Its output goes
  // to a file so the refusal message can be read.
  const std::string command =
      std::string(VELMORA_SERVER_BINARY) + " --port " + std::to_string(first.port()) + " --store " +
      (folder_ / "second.sqlite3").string() + " >" + (folder_ / "second.log").string() + " 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_NE(status, 0);
  std::ifstream said(folder_ / "second.log");
  std::ostringstream read;
  read << said.rdbuf();
  const std::string text = read.str();
  EXPECT_NE(text.find("in use by another program"), std::string::npos) << text;
  // The failed second start leaves the first instance serving.
  EXPECT_EQ(raw_exchange(first.port(), get("/healthz")).status, 200);
  EXPECT_EQ(first.stop(), 0);
}

// Taking a link down works on both stores while two instances run.
class TakeDown : public testing::EachStore {
 protected:
  TakeDown() : EachStore("take-down") {}
};

INSTANTIATE_TEST_SUITE_P(Stores, TakeDown, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param_info) { return param_info.param; });

// Two instances share one store. A removal made by a separate "remove" command must reach both of
// them, even though each has already resolved the code.
TEST_P(TakeDown, ARemovedLinkIsGoneOnEveryInstanceAndIsNotShortenedAgain) {
  ServiceProcess a({"--store", store_, "--public-base", "http://love.example"});
  ServiceProcess b({"--store", store_, "--public-base", "http://love.example"});
  ASSERT_NE(a.port(), 0);
  ASSERT_NE(b.port(), 0);
  const std::string link = "http://love.example" + kPage;
  const auto made = raw_exchange(a.port(), shorten(link));
  ASSERT_EQ(made.status, 200);
  const std::string code = code_in(made, "http://love.example");
  ASSERT_EQ(code.size(), 7U) << made.body;
  // Both instances have it in memory now.
  ASSERT_EQ(raw_exchange(a.port(), get("/" + code)).status, 302);
  ASSERT_EQ(raw_exchange(b.port(), get("/" + code)).status, 302);

  // store_ is single-quoted so the shell passes it as one word.
  const std::string remove = std::string(VELMORA_SERVER_BINARY) + " remove " + code + " --store '" +
                             store_ + "' >/dev/null";
  ASSERT_EQ(std::system(remove.c_str()), 0);
  for (const auto port : {a.port(), b.port()}) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Polls each instance for up to 5 s while it still redirects. After that it must answer 410.
    while ((status = raw_exchange(port, get("/" + code)).status) == 302 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(status, 410) << "port " << port;
  }
  const auto gone = raw_exchange(b.port(), get("/" + code));
  EXPECT_NE(gone.body.find("这张贺卡已被删除"), std::string::npos);
  // A removed link cannot be shortened again on either instance: both answer 403.
  EXPECT_EQ(raw_exchange(a.port(), shorten(link)).status, 403);
  EXPECT_EQ(raw_exchange(b.port(), shorten(link)).status, 403);
  // Removing it again is no error; a code that never was is.
  EXPECT_EQ(std::system(remove.c_str()), 0);
  const std::string unknown =
      std::string(VELMORA_SERVER_BINARY) + " remove Zz23456 --store '" + store_ + "' 2>/dev/null";
  // Removing a code that never existed makes the command exit non-zero.
  EXPECT_NE(std::system(unknown.c_str()), 0);
  EXPECT_EQ(a.stop(), 0);
  EXPECT_EQ(b.stop(), 0);
}

}  // namespace
}  // namespace velmora
