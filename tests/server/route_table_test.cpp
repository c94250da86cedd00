// The one route table: which row a target belongs to, and the methods each row takes.
#include "server/routes/route_table.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::server {
namespace {

TEST(RouteTable, TargetsFindTheirRow) {
  const std::pair<const char*, Route> routes[] = {
      {"/qingrenjie/1314.asp?lx=%41&cl=%42", Route::kGreeting},
      {"/index.php/url/shorten", Route::kShorten},
      {"/AbCdEf2", Route::kRedirect},
      {"/AbCdEf22", Route::kOther},
      {"/AbCdEf", Route::kOther},
      // Fixed paths that have a code's shape too.
      {"/healthz", Route::kHealth},
      {"/metrics?x", Route::kMetrics},
      {"/favicon.ico", Route::kFavicon},
      {"/card.png?lx=%41&cl=%42", Route::kCard},
      {"/qr.svg?lx=%41&cl=%42", Route::kQrCode},
      {"/card.png/x", Route::kOther},
      {"/qingrenjie/1314.asp#top", Route::kGreeting},
      {"-", Route::kOther},
      {"", Route::kOther},
  };
  for (const auto& [target, route] : routes) EXPECT_EQ(route_of(target), route) << target;
}

TEST(RouteTable, EveryRouteHasOneRowWithANameAndAHandler) {
  const auto table = route_table();
  ASSERT_EQ(table.size(), kRouteCount);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const RouteRow& row = table[i];
    EXPECT_EQ(row.route, static_cast<Route>(i));
    EXPECT_EQ(route_name(row.route), row.name);
    EXPECT_FALSE(row.name.empty());
    EXPECT_EQ(row.handler == nullptr, row.route == Route::kOther) << row.name;
  }
  EXPECT_EQ(route_name(Route::kOther), "other");
  EXPECT_EQ(route_name(Route::kRedirect), "redirect");
}

TEST(RouteTable, MethodsAreTakenAsTheAllowHeaderNamesThem) {
  const RouteRow& page = route_row("/qingrenjie/1314.asp");
  const RouteRow& shorten = route_row("/index.php/url/shorten");
  const std::tuple<const RouteRow*, const char*, bool> cases[] = {
      {&page, "GET", true},
      {&page, "HEAD", true},
      {&page, "POST", false},
      {&page, "GE", false},
      {&page, "get", false},
      {&page, "", false},
      {&shorten, "POST", true},
      {&shorten, "GET", false},
      {&shorten, "HEAD", false},
      {&shorten, "PUT", false},
      {&route_row("/x"), "GET", false},
  };
  for (const auto& [row, method, taken] : cases) {
    EXPECT_EQ(takes_method(*row, method), taken) << row->name << ' ' << method;
  }
  EXPECT_EQ(page.allow, "GET, HEAD");
  EXPECT_EQ(shorten.allow, "POST");
}

TEST(RouteTable, AnswersThatMayWaitForTheStoreAreMadeOnItsWorkers) {
  for (const RouteRow& row : route_table()) {
    const bool asks_store = row.route == Route::kShorten || row.route == Route::kRedirect ||
                            row.route == Route::kHealth || row.route == Route::kMetrics ||
                            row.route == Route::kQrCode;
    EXPECT_EQ(row.worker == Worker::kStore, asks_store) << row.name;
    EXPECT_EQ(row.worker == Worker::kDrawing, row.route == Route::kCard) << row.name;
    EXPECT_EQ(row.for_operators, row.route == Route::kMetrics) << row.name;
  }
  // A redirect is answered from memory when it can, and waits for the store
  // only a short while; a shortening waits as long as the request may.
  const RouteRow& redirect = route_row("/AbCdEf2");
  EXPECT_NE(redirect.quick, nullptr);
  EXPECT_GT(redirect.patience.count(), 0);
  EXPECT_LE(redirect.patience, std::chrono::seconds(2));
  EXPECT_EQ(route_row("/index.php/url/shorten").patience.count(), 0);
  // A card kept in memory, and a QR code whose short link is remembered, are
  // answered on the loop; the QR code waits for the store a short while only.
  EXPECT_NE(route_row("/card.png").quick, nullptr);
  EXPECT_NE(route_row("/qr.svg").quick, nullptr);
  EXPECT_GT(route_row("/qr.svg").patience.count(), 0);
  EXPECT_LE(route_row("/qr.svg").patience, std::chrono::seconds(2));
  // Then it names the page itself; a redirect too slow is a 503.
  EXPECT_NE(route_row("/qr.svg").impatient, nullptr);
  EXPECT_EQ(redirect.impatient, nullptr);
}

}  // namespace
}  // namespace velmora::server
