// Who a request comes from, behind trusted proxies or not, and what its limits
// are counted by.
#include "server/http/client_address.h"

#include <gtest/gtest.h>

#include <tuple>

namespace velmora::server {
namespace {

// A prefix wider than its family (33 for IPv4, 129 for IPv6) is refused, and so are an empty or
// non-numeric prefix, a second slash, a host name, a three-part address and the empty string.
// Brackets, surrounding spaces and an IPv4-mapped IPv6 address are accepted.
TEST(ClientAddress, NetworksAreParsedWithTheirPrefixes) {
  const std::tuple<const char*, bool> cases[] = {
      {"127.0.0.1", true},
      {"127.0.0.1/32", true},
      {"10.0.0.0/8", true},
      {"::1", true},
      {"2001:db8::/32", true},
      {"[::1]", true},
      {"::ffff:10.0.0.1", true},
      {" 192.0.2.1 ", true},
      {"10.0.0.0/33", false},
      {"::/129", false},
      {"10.0.0.0/", false},
      {"10.0.0.0/x", false},
      {"10.0.0", false},
      {"localhost", false},
      {"", false},
      {"1.2.3.4/8/8", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(parse_network(text).has_value(), ok) << text;
  TrustedProxies proxies;
  EXPECT_FALSE(proxies.add("127.0.0.1,nonsense"));
  EXPECT_TRUE(proxies.empty()) << "a list with a bad item adds nothing";
}

TEST(ClientAddress, TheClientIsTheRightmostAddressNoTrustedProxyStandsFor) {
  TrustedProxies proxies;
  ASSERT_TRUE(proxies.add("127.0.0.1/32,::1"));
  ASSERT_TRUE(proxies.add("10.1.0.0/16"));
  // peer, X-Forwarded-For, client, via a proxy
  const std::tuple<const char*, const char*, const char*, bool> cases[] = {
      {"127.0.0.1", "203.0.113.9", "203.0.113.9", true},
      {"127.0.0.1", "203.0.113.9, 10.1.2.3", "203.0.113.9", true},
      // What the client wrote further left is not believed.
      {"127.0.0.1", "1.1.1.1, 203.0.113.9", "203.0.113.9", true},
      {"127.0.0.1", "1.1.1.1,203.0.113.9 ,10.1.0.1", "203.0.113.9", true},
      {"::1", "2001:db8::7", "2001:db8::7", true},
      {"::ffff:127.0.0.1", "198.51.100.2", "198.51.100.2", true},
      // From an untrusted peer the header is ignored.
      {"198.51.100.7", "127.0.0.1", "198.51.100.7", false},
      {"198.51.100.7", "", "198.51.100.7", false},
      {"127.0.0.1", "", "127.0.0.1", false},
      // A client on the proxy's own machine.
      {"127.0.0.1", "127.0.0.1", "127.0.0.1", true},
      // Nothing readable from the proxy: the proxy.
      {"127.0.0.1", "unknown", "127.0.0.1", true},
      {"127.0.0.1", "junk, 10.1.9.9", "10.1.9.9", true},
  };
  for (const auto& [peer, forwarded, client, via] : cases) {
    const ClientAddress found = client_address(peer, forwarded, proxies);
    EXPECT_EQ(found.address, client) << peer << " / " << forwarded;
    EXPECT_EQ(found.via_proxy, via) << peer << " / " << forwarded;
  }
  // An empty TrustedProxies trusts no peer, so even a loopback peer's header is ignored.
  EXPECT_EQ(client_address("127.0.0.1", "203.0.113.9", TrustedProxies{}).address, "127.0.0.1");
}

TEST(ClientAddress, LimitsCountAnIpv6ClientByItsSlash64) {
  EXPECT_EQ(limit_key("203.0.113.9"), "203.0.113.9");
  // An IPv4 key is the whole address. An IPv6 key keeps only the first 64 bits and is written as a
  // /64 network, so every host in 2001:db8:1:2::/64 shares one limit and 2001:db8:1:3:: gets
  // another.
  EXPECT_EQ(limit_key("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(limit_key("2001:db8:1:2:ffff:1:2:3"), limit_key("2001:db8:1:2::9"));
  EXPECT_NE(limit_key("2001:db8:1:2::1"), limit_key("2001:db8:1:3::1"));
}

// One address, one spelling: what a limit or the log counts a client by.
TEST(ClientAddress, AddressesAreWrittenOneWay) {
  const std::pair<const char*, const char*> cases[] = {
      {"203.0.113.9", "203.0.113.9"},
      {" 203.0.113.9 ", "203.0.113.9"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"::ffff:203.0.113.9", "203.0.113.9"},
      {"2001:DB8::0:1", "2001:db8::1"},
      {"[::1]", "::1"},
  };
  for (const auto& [text, canonical] : cases) {
    // value_or("-") turns a failed parse into "-", which no case expects, so a failure shows up as
    // a mismatch printed next to its input.
    EXPECT_EQ(canonical_address(text).value_or("-"), canonical) << text;
    if (text[0] != ' ') {
      EXPECT_EQ(limit_key(canonical), limit_key(text)) << text;
    }
  }
  // These are refused: an octet above 255, too few or too many parts, a trailing letter, an empty
  // part, a four-digit octet, the empty string and a word.
  for (const char* text :
       {"256.1.1.1", "1.2.3", "1.2.3.4.5", "1.2.3.4x", "1..2.3", "1.2.3.1000", "", "x"}) {
    EXPECT_FALSE(canonical_address(text)) << text;
  }
}

TEST(ClientAddress, LoopbackAddressesAreRecognised) {
  const std::pair<const char*, bool> addresses[] = {
      {"127.0.0.1", true},        {"127.1.2.3", true}, {"::1", true},
      {"::ffff:127.0.0.1", true}, {"10.0.0.1", false}, {"::2", false},
      {"::ffff:10.0.0.1", false}, {"-", false},        {"1.127.0.0", false},
  };
  for (const auto& [address, loopback] : addresses) {
    EXPECT_EQ(is_loopback(address), loopback) << address;
  }
}

}  // namespace
}  // namespace velmora::server
