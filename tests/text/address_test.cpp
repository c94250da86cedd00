/*
 * Checks url_host, url_path and url_port against a table of addresses, then is_secure_address and
 * has_web_scheme.
 */
#include "core/text/web/address.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(AddressSplitting, Table) {
  const struct {
    Text address;
    Text host;
    Text path;
    std::int32_t port;
  } cases[] = {
      {"http://box:81/x", "box", "/x", 81},
      {"http://box", "box", "/", 80},
      {"http://Box/X", "box", "/X", 80},
      {"http://box/a?u=http://q/r", "box", "/a?u=http://q/r", 80},
      {"Box:82/a/b", "box", "/a/b", 82},
      {"http://box:81:9/x", "box", "/x", 81},
      {"http://box:/x", "box", "/x", 80},
      {"http://h/x", "h", "/x", 80},
      {"http://h", "h", "/", 80},
      {"http://h:81/x", "h", "/x", 81},
      {"h:81", "h", "/", 81},
      {"https://h/x", "h", "/x", 443},
      {"https://box:444/x", "box", "/x", 444},
      {"HTTPS://Box", "box", "/", 443},
      {"HTTP://H/x", "h", "/x", 80},
      {"HTTP://H:81/x", "h", "/x", 81},
      {"", "", "/", 80},
      {"http://h:abc/", "h", "/", 0},
      {"x/http://y", "x", "/http://y", 80},
      {"http://h/go?to=https://other", "h", "/go?to=https://other", 80},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_host(c.address), c.host) << c.address.str();
    EXPECT_EQ(url_path(c.address), c.path) << c.address.str();
    EXPECT_EQ(url_port(c.address), c.port) << c.address.str();
  }
  EXPECT_TRUE(is_secure_address("HtTpS://h/"));
  EXPECT_FALSE(is_secure_address("http://host/go?to=https://other"));
  EXPECT_TRUE(has_web_scheme("HTTP://srv/"));
  EXPECT_TRUE(has_web_scheme("https://srv/"));
  EXPECT_FALSE(has_web_scheme(" http://srv/"));
  EXPECT_FALSE(has_web_scheme("srv/x?u=http://y"));
}

}  // namespace
}  // namespace velmora
