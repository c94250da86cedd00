// The program's own shortening exchange (its short-link client over its HTTP
// transfer), from the command line, for the tests that run it through a front
// door: prints the short link, or exits 1 when there is none.
// Usage: velmora_shorten_client LONG_LINK SHORTENER_HOST
#include <cstdio>

#include "core/shortlink/short_link.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmora_shorten_client LONG_LINK SHORTENER_HOST\n");
    return 2;
  }
  velmora::ShortenerEndpoint endpoint = velmora::shortener_endpoint(argv[2]);
  endpoint.timeout_seconds = 15;
  const velmora::Text short_link = velmora::shorten_link(velmora::Text(argv[1]), endpoint);
  if (short_link.empty()) return 1;
  std::printf("%s\n", short_link.str().c_str());
  return 0;
}
