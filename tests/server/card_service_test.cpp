// The preview card and the QR code from the real service on 127.0.0.1: what
// chat apps' fetchers get (HEAD and GET, entity tags), a card a thousand of
// them ask for at once drawn once, and the QR code of the short link.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/shortlink/short_link.h"
#include "each_store.h"
#include "raw_http.h"
#include "server/cards/qr_code.h"
#include "service_process.h"

namespace velmora {
namespace {

using testing::raw_get;
using testing::RawResponse;
using testing::ServiceProcess;

const std::string kQuery = "lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD";  // 张三 to 李四
const std::string kPage = "/qingrenjie/1314.asp?" + kQuery;
const std::string kCard = "/card.png?" + kQuery;

// The same request on `count` connections opened first and all sent before
// any answer is read, so that the service has them all at once; the answers,
// each read to the connection's end.
std::vector<RawResponse> all_at_once(std::uint16_t port, const std::string& request,
                                     std::size_t count) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> sockets;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) break;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      break;
    }
    sockets.push_back(fd);
  }
  for (const int fd : sockets) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::vector<std::string> raw(sockets.size());
  std::vector<pollfd> waiting;
  for (const int fd : sockets) waiting.push_back(pollfd{fd, POLLIN, 0});
  std::size_t open = sockets.size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buffer[65536];
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(waiting.data(), waiting.size(), 1000) < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].fd < 0 || waiting[i].revents == 0) continue;
      const ssize_t n = ::recv(waiting[i].fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        raw[i].append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        waiting[i].fd = -1;
        --open;
      }
    }
  }
  std::vector<RawResponse> answers;
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    ::close(sockets[i]);
    RawResponse answer;
    const auto head_end = raw[i].find("\r\n\r\n");
    if (raw[i].starts_with("HTTP/1.1 ") && head_end != std::string::npos) {
      answer.status = std::stoi(raw[i].substr(9, 3));
      answer.headers = raw[i].substr(0, head_end + 2);
      answer.body = raw[i].substr(head_end + 4);
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

// The thousand fetchers all come from this test's one address: its cap on
// connections per client is raised for them.
std::unique_ptr<ServiceProcess> start_service(const std::string& store) {
  auto service = std::make_unique<ServiceProcess>(
      std::vector<std::string>{"--store", store, "--max-connections-per-client", "2000"});
  EXPECT_NE(service->port(), 0) << "velmora-server did not start";
  return service;
}

// The card's tests, where the store plays no part: an SQLite file.
class CardService : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmora-cards.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    service_ = start_service((folder_ / "links.sqlite3").string());
    ASSERT_NE(service_->port(), 0);
  }
  void TearDown() override {
    service_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  std::unique_ptr<ServiceProcess> service_;
};

// The QR code's tests run with each store: an SQLite file and a PostgreSQL
// database.
class QrCodeService : public testing::EachStore {
 protected:
  QrCodeService() : EachStore("qr") {}
};

INSTANTIATE_TEST_SUITE_P(Stores, QrCodeService, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param_info) { return param_info.param; });

TEST_F(CardService, AThousandFetchersAtOnceGetOneCardDrawnOnce) {
  ServiceProcess* service = service_.get();
  const auto answers = all_at_once(
      service->port(), "GET " + kCard + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
      1000);
  ASSERT_EQ(answers.size(), 1000U);
  std::map<int, int> statuses;
  for (const auto& answer : answers) ++statuses[answer.status];
  EXPECT_EQ(statuses[200], 1000) << "200: " << statuses[200] << ", 503: " << statuses[503]
                                 << ", none: " << statuses[0];
  const std::string etag = answers.front().header("ETag");
  ASSERT_FALSE(etag.empty());
  for (const auto& answer : answers) {
    if (answer.status != 200) continue;
    EXPECT_EQ(answer.header("ETag"), etag);
    ASSERT_EQ(answer.body, answers.front().body);
  }
  const auto metrics = raw_get(service->port(), "/metrics");
  EXPECT_NE(metrics.body.find("velmora_cards_drawn_total 1\n"), std::string::npos) << metrics.body;
  EXPECT_NE(metrics.body.find("velmora_http_requests_total{route=\"card\",status=\"200\"} 1000\n"),
            std::string::npos);
}

TEST_F(CardService, FetchersGetThePageAndTheCardAsABrowserDoes) {
  ServiceProcess* service = service_.get();
  const std::string fetcher = "User-Agent: LinkPreview/1.0 (+http://127.0.0.1/bot)\r\n";
  for (const std::string& target : {kPage, kCard}) {
    const auto get = raw_get(service->port(), target, fetcher);
    const auto head = raw_get(service->port(), target, fetcher, "HEAD");
    ASSERT_EQ(get.status, 200) << target;
    EXPECT_EQ(head.status, 200) << target;
    EXPECT_TRUE(head.body.empty()) << target;
    for (const char* header : {"Content-Type", "Content-Length", "ETag", "Cache-Control"}) {
      EXPECT_EQ(head.header(header), get.header(header)) << target << ' ' << header;
    }
    EXPECT_EQ(get.header("Content-Length"), std::to_string(get.body.size())) << target;
    const auto again =
        raw_get(service->port(), target, "If-None-Match: " + get.header("ETag") + "\r\n");
    EXPECT_EQ(again.status, 304) << target;
    EXPECT_TRUE(again.body.empty()) << target;
  }
  const auto card = raw_get(service->port(), kCard);
  EXPECT_EQ(card.header("Content-Type"), "image/png");
  EXPECT_TRUE(card.body.starts_with("\x89PNG"));
  // The page names its card on the public base, and its policy lets it load
  // pictures from the service itself.
  const auto page = raw_get(service->port(), kPage);
  EXPECT_NE(page.body.find("<meta property=\"og:image\" content=\"" + service->base() +
                           "/card.png?lx=%C0%EE%CB%C4&amp;cl=%D5%C5%C8%FD\">"),
            std::string::npos);
  EXPECT_NE(page.header("Content-Security-Policy").find("img-src 'self'"), std::string::npos);
}

TEST_P(QrCodeService, TheQrCodeNamesTheShortLinkOnceThereIsOne) {
  auto service = start_service(store_);
  ASSERT_NE(service->port(), 0);
  const std::string page = service->base() + kPage;
  const std::string qr = "/qr.svg?" + kQuery;
  const auto before = raw_get(service->port(), qr);
  EXPECT_EQ(before.status, 200);
  EXPECT_EQ(before.header("Content-Type"), "image/svg+xml");
  EXPECT_TRUE(before.body == server::qr_svg(page).value()) << "the page's own address";

  const Text short_link = shorten_link(
      Text(page), ShortenerEndpoint{Text(service->base() + "/index.php/url/shorten"), 10});
  ASSERT_FALSE(short_link.empty());
  const std::string short_qr = server::qr_svg(short_link.str()).value();
  EXPECT_TRUE(raw_get(service->port(), qr).body == short_qr) << "the short link";

  // Another instance, which has not seen the shortening, asks the store.
  const std::string base = service->base();
  EXPECT_EQ(service->stop(), 0);
  auto restarted = std::make_unique<ServiceProcess>(
      std::vector<std::string>{"--store", store_, "--public-base", base});
  ASSERT_NE(restarted->port(), 0);
  const auto from_store = raw_get(restarted->port(), qr);
  EXPECT_EQ(from_store.status, 200);
  EXPECT_TRUE(from_store.body == short_qr) << "the short link, from the store";
  EXPECT_EQ(raw_get(restarted->port(), "/qr.svg?lx=%41").status, 404);
}

// A store that does not answer (its table locked by another session): the QR
// code names the page itself after a short wait, and the page never waits.
TEST(QrCodeSlowStore, TheQrCodeNamesThePageWhenTheStoreIsSlow) {
  auto& cluster = testing::shared_postgres();
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  const std::string database = "qr_slow_store";
  const std::string location = cluster.create_database(database);
  ASSERT_FALSE(location.empty());
  auto service = start_service(location);
  ASSERT_NE(service->port(), 0);

  std::atomic<bool> locked_until_now{true};
  std::thread locker([&] {
    cluster.execute(
        database,
        "BEGIN; LOCK TABLE velmora_links IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(6); COMMIT;");
    locked_until_now = false;
  });
  // Wait until the lock is held: the query divides by zero until then.
  bool held = false;
  for (int i = 0; i < 100 && !held; ++i) {
    held = cluster.execute(database,
                           "DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_locks WHERE relation = "
                           "'velmora_links'::regclass AND mode = 'AccessExclusiveLock' AND "
                           "granted) THEN RAISE EXCEPTION USING MESSAGE = 'not yet', ERRCODE = "
                           "'P0001'; END IF; END$$");
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(held);
  const auto qr = raw_get(service->port(), "/qr.svg?" + kQuery);
  const auto page = raw_get(service->port(), kPage);
  EXPECT_TRUE(locked_until_now) << "answered only once the store answered";
  locker.join();
  EXPECT_EQ(qr.status, 200);
  EXPECT_TRUE(qr.body == server::qr_svg(service->base() + kPage).value()) << qr.body.substr(0, 80);
  EXPECT_EQ(page.status, 200);
}

}  // namespace
}  // namespace velmora