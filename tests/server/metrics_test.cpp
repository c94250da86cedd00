/*
 * Checks that Metrics counts requests by route name and status and keeps cumulative latency
 * buckets with a sum and count per route. It also checks the store-error and created-link counters
 * and that render writes only "# " comments and "name{labels} value" lines.
 */
#include "server/routes/metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::server {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(Metrics, RequestsAreCountedByRouteAndStatusWithCumulativeLatencyBuckets) {
  Metrics metrics;
  // route_of turns the shorten path into the label "shorten" and a code path such as "/AbCdEf2"
  // into "redirect", as the expected lines show.
  metrics.observe(route_of("/index.php/url/shorten"), 200, microseconds(300));
  metrics.observe(route_of("/index.php/url/shorten"), 200, milliseconds(30));
  // 7000 ms is above the largest finite bucket, 5 s, so it appears only under "+Inf". The sum is
  // 0.0003 + 0.03 + 7 = 7.0303 s.
  metrics.observe(route_of("/index.php/url/shorten"), 503, milliseconds(7000));
  metrics.observe(route_of("/AbCdEf2"), 302, microseconds(100));
  metrics.count_store_error();
  metrics.count_link_created();
  // Buckets are cumulative: 300 µs falls in le="0.0005". 30 ms is above 0.025, so that bucket
  // still holds 1, and le="0.05" holds 2. The argument 42 becomes the velmora_links_stored gauge,
  // and render(std::nullopt) leaves the gauge out.
  const std::string text = metrics.render(42);
  for (const char* line : {
           "velmora_http_requests_total{route=\"shorten\",status=\"200\"} 2\n",
           "velmora_http_requests_total{route=\"shorten\",status=\"503\"} 1\n",
           "velmora_http_requests_total{route=\"redirect\",status=\"302\"} 1\n",
           "velmora_http_request_duration_seconds_bucket{route=\"shorten\",le=\"0.0005\"} 1\n",
           "velmora_http_request_duration_seconds_bucket{route=\"shorten\",le=\"0.025\"} 1\n",
           "velmora_http_request_duration_seconds_bucket{route=\"shorten\",le=\"0.05\"} 2\n",
           "velmora_http_request_duration_seconds_bucket{route=\"shorten\",le=\"5\"} 2\n",
           "velmora_http_request_duration_seconds_bucket{route=\"shorten\",le=\"+Inf\"} 3\n",
           "velmora_http_request_duration_seconds_sum{route=\"shorten\"} 7.030300000\n",
           "velmora_http_request_duration_seconds_count{route=\"shorten\"} 3\n",
           "velmora_store_errors_total 1\n",
           "velmora_links_created_total 1\n",
           "# TYPE velmora_links_stored gauge\nvelmora_links_stored 42\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
  EXPECT_EQ(text.find("status=\"404\""), std::string::npos) << "no line for a status never seen";
  EXPECT_EQ(metrics.render(std::nullopt).find("velmora_links_stored"), std::string::npos);
  // Every line is a comment or "name{labels} value".
  std::size_t start = 0;
  // The walk requires every line, the last one included, to end in '\n'. Otherwise the ASSERT
  // fails.
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    EXPECT_TRUE(line.starts_with("# ") ||
                (line.starts_with("velmora_") && line.find(' ') != std::string::npos))
        << line;
    start = end + 1;
  }
}

}  // namespace
}  // namespace velmora::server
