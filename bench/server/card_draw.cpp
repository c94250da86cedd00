// Drawing new preview cards: each one for names not drawn before, as a card
// that no chat app has fetched yet costs. Prints the median and the 99th
// percentile of the time one card takes, PNG encoding included, beside the
// goal (a median under 50 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/cards/card_drawing.h"

int main(int argc, char** argv) {
  const int cards = argc > 1 ? std::atoi(argv[1]) : 300;
  using velmora::server::GreetingNames;
  // The first card loads the fonts; it is drawn, and left out.
  velmora::server::draw_card(GreetingNames{"李四", "张三"});
  const char* loved_ones[] = {"李四", "王小明", "Alexandra", "陈静😀", "一二三四五六七八九十一二"};
  const char* senders[] = {"张三", "Bob", "赵六", "Hannah Lee"};
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (int i = 0; i < cards; ++i) {
    const GreetingNames names{loved_ones[i % 5] + std::to_string(i), senders[i % 4]};
    const auto start = std::chrono::steady_clock::now();
    bytes += velmora::server::draw_card(names).size();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  std::printf("new cards drawn: %d, %zu bytes each on average\n", cards,
              bytes / static_cast<std::size_t>(cards));
  std::printf("  %-30s %8.1f ms   goal: < 50 ms  %s\n", "median", median,
              median < 50 ? "ok" : "MISSED");
  std::printf("  %-30s %8.1f ms\n", "p99", p99);
  std::printf("  %-30s %8.1f ms\n", "fastest", ms.front());
  return 0;
}
