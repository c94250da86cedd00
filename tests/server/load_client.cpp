/*
 * Sends a list of long links to the shortening route from several threads at once and records for
 * each one the HTTP status, the short link found in the answer page and how long the post took.
 * The threads share one atomic counter that hands out link indices, and a shared LoadProgress that
 * counts the answers with a short link and can end the run early.
 */
#include "load_client.h"

#include <thread>

#include "core/shortlink/short_link.h"
#include "core/text/web/percent.h"
#include "raw_http.h"

namespace velmora::testing {

// The short link is the text between the first left marker and the first right marker after it. If
// either marker is missing, the result is "", not part of the page.
std::string short_link_in(const std::string& page) {
  const std::string left(kShortLinkLeftMarker);
  const auto start = page.find(left);
  if (start == std::string::npos) return {};
  const auto end = page.find(kShortLinkRightMarker, start + left.size());
  if (end == std::string::npos) return {};
  return page.substr(start + left.size(), end - start - left.size());
}

std::string shorten_form(const std::string& long_link) {
  return "url=" + percent_encode_each_byte(long_link, false).str();
}

std::vector<Shortening> shorten_all(std::uint16_t port, const std::vector<std::string>& long_links,
                                    unsigned clients, LoadProgress& progress) {
  std::vector<Shortening> results(long_links.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      // Post-incrementing the atomic counter gives each link index to exactly one thread. The stop
      // flag is read before each post, so a post already under way still finishes.
      for (std::size_t i = next++; i < long_links.size() && !progress.stop.load(); i = next++) {
        Shortening& result = results[i];
        result.long_link = long_links[i];
        const auto started = std::chrono::steady_clock::now();
        const RawResponse answer =
            raw_post(port, "/index.php/url/shorten", shorten_form(long_links[i]));
        // Only the raw post is timed, from sending the form to having the whole response.
        result.took = std::chrono::steady_clock::now() - started;
        result.status = answer.status;
        if (answer.status == 200) {
          result.short_link = short_link_in(answer.body);
          // A 200 whose page has no marked short link leaves short_link empty and is not counted
          // as answered.
          if (!result.short_link.empty()) ++progress.answered;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return results;
}

}  // namespace velmora::testing
