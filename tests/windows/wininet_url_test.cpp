// A redirect's Location resolved as the libcurl transfer resolves it.
#include <gtest/gtest.h>

#include "adapters/wininet/wininet_url.h"

namespace velmora {
namespace {

TEST(ResolveLocation, AsTheLibcurlTransferDoes) {
  const struct {
    const char* base;
    const char* location;
    const char* resolved;
  } cases[] = {
      {"http://127.0.0.1:8080/dir/start", "/final#part", "http://127.0.0.1:8080/final#part"},
      {"http://127.0.0.1:8080/a%20b/start", "next", "http://127.0.0.1:8080/a%20b/next"},
      {"http://127.0.0.1:8080/dir/start", "//other:81/x", "http://other:81/x"},
      {"https://h:443/a/b/c?q=1", "//h3", "https://h3/"},
      {"http://127.0.0.1:8080/dir/start?a=1", "?q=2", "http://127.0.0.1:8080/dir/start?q=2"},
      {"http://127.0.0.1:8080/dir/start", "../up", "http://127.0.0.1:8080/up"},
      {"http://127.0.0.1:8080/dir/start", "../../../x", "http://127.0.0.1:8080/x"},
      {"http://127.0.0.1:8080/a/b/c", "./here/../there", "http://127.0.0.1:8080/a/b/there"},
      {"https://h:443/a/b/c?q=1", "#frag", "https://h:443/a/b/#frag"},
      {"https://h:443/a/b/c?q=1", "", "https://h:443/a/b/"},
      {"http://h:80/", "HTTP://Elsewhere/x/../y", "http://Elsewhere/y"},
      {"http://h:80/", "a b", "http://h:80/a%20b"},
      {"http://h:80/", "/x?a b", "http://h:80/x?a+b"},
      {"http://h:80/", "/\xE4\xB8\xAD", "http://h:80/%e4%b8%ad"},
      {"http://h:80/", "ftp://127.0.0.1/x", "ftp://127.0.0.1/x"},
      {"http://h:80/", "file:///etc/passwd", "file:///etc/passwd"},
      {"http://h:80/", "javascript:alert(1)", ""},
      {"not an address", "/x", ""},
  };
  for (const auto& c : cases) {
    // The streamed base and Location name the failing case.
    EXPECT_EQ(resolve_location(c.base, c.location), c.resolved) << c.base << " + " << c.location;
  }
}

// The port defaults to 443 for https, IPv6 brackets are stripped from the host, and an unknown
// scheme or a port above 65535 yields an empty host.
TEST(ParseOrigin, SchemeHostAndPort) {
  const Origin plain = parse_origin("http://127.0.0.1:8080/");
  EXPECT_FALSE(plain.secure);
  EXPECT_EQ(plain.host, "127.0.0.1");
  EXPECT_EQ(plain.port, 8080);
  const Origin secure = parse_origin("https://h/");
  EXPECT_TRUE(secure.secure);
  EXPECT_EQ(secure.host, "h");
  EXPECT_EQ(secure.port, 443);
  EXPECT_EQ(parse_origin("http://[::1]:81/").host, "::1");
  EXPECT_EQ(parse_origin("ftp://h/").host, "");
  EXPECT_EQ(parse_origin("http://h:99999/").host, "");
}

}  // namespace
}  // namespace velmora
