// A small load client: many shortenings at once over plain sockets, each on a
// connection of its own, with what every one of them got.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

struct Shortening {
  std::string long_link;
  int status = 0;          // 0: no answer (connection refused or cut)
  std::string short_link;  // when the status is 200
  std::chrono::steady_clock::duration took{};
};

struct LoadProgress {
  std::atomic<std::size_t> answered{0};  // answers with a short link so far
  std::atomic<bool> stop{false};         // set to end the run early
};

// Posts every long link once to the service on 127.0.0.1:port, from `clients`
// threads at once; a link not yet sent when progress.stop is set is left out
// (its status stays 0).
std::vector<Shortening> shorten_all(std::uint16_t port, const std::vector<std::string>& long_links,
                                    unsigned clients, LoadProgress& progress);

// The short link in the page the service answers a shortening with, or "".
std::string short_link_in(const std::string& page);

// The form body that asks for the link to be shortened.
std::string shorten_form(const std::string& long_link);

}  // namespace velmora::testing
