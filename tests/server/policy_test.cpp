/*
 * Tests four policy pieces through their public calls: the short-code alphabet and its draws, the
 * verdicts judge_link gives for links against an own base address plus allowed hosts, the parsing
 * of a base address, and the per-client token buckets of RateLimiter. Times are passed to the
 * limiter explicitly, so its tests never wait on the real clock.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "server/policy/link_policy.h"
#include "server/policy/rate_limiter.h"
#include "server/store/codes.h"

namespace velmora::server {
namespace {

TEST(Codes, SevenCharactersWithoutLookAlikes) {
  EXPECT_EQ(kCodeAlphabet.size(), 56U);
  // A set drops repeats, so an equal size shows that no character appears twice in the alphabet.
  EXPECT_EQ(std::set<char>(kCodeAlphabet.begin(), kCodeAlphabet.end()).size(), 56U);
  for (const char c : std::string_view("0O1lIo")) {
    EXPECT_EQ(kCodeAlphabet.find(c), std::string_view::npos) << c;
  }
}

// Every draw must pass is_code, no two of the 20000 draws may be equal, and together they must use
// every character of the alphabet at least once.
TEST(Codes, DrawsDoNotRepeatAndUseTheWholeAlphabet) {
  constexpr int kDraws = 20000;
  std::set<std::string> seen;
  std::set<char> used;
  for (int i = 0; i < kDraws; ++i) {
    const std::string code = draw_code();
    ASSERT_TRUE(is_code(code)) << code;
    used.insert(code.begin(), code.end());
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kDraws));
  EXPECT_EQ(used.size(), kCodeAlphabet.size());
  EXPECT_FALSE(is_code("abc"));
  // Seven characters, but it holds '0', which the first test shows is not in the alphabet.
  EXPECT_FALSE(is_code("abcdef0"));
}

struct LinkCase {
  std::string link;
  LinkVerdict verdict;
};

// gtest prints each parameter with this in test names and failure messages; the cut at 60
// characters keeps the cases that append 2048 'A's readable.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.link.substr(0, 60); }

class JudgeLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(JudgeLink, ShortensOnlyGreetingPagesOfAllowedHosts) {
  const auto own = parse_base_address("http://127.0.0.1:8080");
  ASSERT_TRUE(own);
  // Hosts are given in mixed case and with a port, while the cases below reach them in other
  // letter cases and with default ports.
  const LinkPolicy policy = make_link_policy(*own, {"Love.Example", "cards.example:8443"});
  EXPECT_EQ(judge_link(policy, GetParam().link), GetParam().verdict) << GetParam().link;
}

const std::string kPage = "/qingrenjie/1314.asp?lx=%41&cl=%42";

INSTANTIATE_TEST_SUITE_P(
    Links, JudgeLink,
    ::testing::Values(
        LinkCase{"http://127.0.0.1:8080" + kPage, LinkVerdict::kAccepted},
        LinkCase{"HTTP://127.0.0.1:8080" + kPage, LinkVerdict::kAccepted},
        LinkCase{"http://love.example" + kPage, LinkVerdict::kAccepted},
        LinkCase{"https://LOVE.example:443" + kPage, LinkVerdict::kAccepted},
        LinkCase{"http://love.example:80" + kPage, LinkVerdict::kAccepted},
        LinkCase{"https://cards.example:8443" + kPage, LinkVerdict::kAccepted},
        LinkCase{"http://127.0.0.1:8081" + kPage, LinkVerdict::kForeignHost},
        LinkCase{"http://evil.example" + kPage, LinkVerdict::kForeignHost},
        LinkCase{"http://love.example.evil" + kPage, LinkVerdict::kForeignHost},
        LinkCase{"http://love.example@evil.example" + kPage, LinkVerdict::kForeignHost},
        LinkCase{"http://love.example/elsewhere", LinkVerdict::kNotGreeting},
        LinkCase{"http://love.example", LinkVerdict::kNotGreeting},
        LinkCase{"ftp://love.example" + kPage, LinkVerdict::kNotHttp},
        LinkCase{"javascript:alert(1)", LinkVerdict::kNotHttp},
        LinkCase{"http:///qingrenjie/1314.asp", LinkVerdict::kNotHttp},
        // The authority is parsed once: a host and at most one port.
        LinkCase{"http://127.0.0.1:8080:80" + kPage, LinkVerdict::kNotHttp},
        LinkCase{"http://love.example:80:80" + kPage, LinkVerdict::kNotHttp},
        LinkCase{"http://love.example:65536" + kPage, LinkVerdict::kNotHttp},
        LinkCase{"http://love.example:8o" + kPage, LinkVerdict::kNotHttp},
        LinkCase{"http://love.ex[ample" + kPage, LinkVerdict::kNotHttp},
        LinkCase{"http://[::1]x" + kPage, LinkVerdict::kNotHttp},
        LinkCase{"http://[::1]:8080" + kPage, LinkVerdict::kForeignHost},
        LinkCase{"http://love.example:" + kPage, LinkVerdict::kAccepted},
        LinkCase{"http://love.example" + kPage + "\n", LinkVerdict::kControlBytes},
        LinkCase{"http://love.example" + kPage + " x", LinkVerdict::kControlBytes},
        LinkCase{"http://love.example" + kPage + std::string(2048, 'A'), LinkVerdict::kTooLong},
        LinkCase{"http://love.example" + kPage.substr(0, 20) + std::string(2048 - 19 - 20, 'A'),
                 LinkVerdict::kNotGreeting}));

// The authority is lower-cased and loses the default port 443, and a single trailing '/' is
// allowed. A missing scheme or any longer path is refused.
TEST(BaseAddress, TakesSchemeAndAuthorityOnly) {
  const auto base = parse_base_address("https://Love.Example:443/");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->scheme, "https");
  EXPECT_EQ(base->authority, "love.example");
  EXPECT_FALSE(parse_base_address("love.example"));
  EXPECT_FALSE(parse_base_address("http://love.example/path"));
}

TEST(RateLimiter, ABurstThenOneTokenPerInterval) {
  // Three tokens at once, and at 60 a minute one more each second: by 900 ms no token has come
  // back, by 1100 ms one has, and at 1200 ms it is spent.
  RateLimiter limiter(60, 3);  // one a second, three at once
  const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(limiter.allow("a", t0));
  EXPECT_TRUE(limiter.allow("a", t0));
  EXPECT_TRUE(limiter.allow("a", t0));
  EXPECT_FALSE(limiter.allow("a", t0));
  EXPECT_TRUE(limiter.allow("b", t0)) << "each client has its own bucket";
  EXPECT_FALSE(limiter.allow("a", t0 + std::chrono::milliseconds(900)));
  EXPECT_TRUE(limiter.allow("a", t0 + std::chrono::milliseconds(1100)));
  EXPECT_FALSE(limiter.allow("a", t0 + std::chrono::milliseconds(1200)));
  // Never more than the burst, however long the pause.
  const auto later = t0 + std::chrono::hours(5);
  // Five hours of refill still leave only three tokens.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("a", later));
  EXPECT_FALSE(limiter.allow("a", later));
}

TEST(RateLimiter, ZeroMeansNoLimitAndFullBucketsAreForgotten) {
  // Zero for both values turns the limit off entirely.
  RateLimiter unlimited(0, 0);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(unlimited.allow("a"));
  RateLimiter limiter(60, 1);
  const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  // Each client spends its one token at t0, so no bucket is full and all 10001 are still tracked.
  for (int i = 0; i < 10001; ++i) limiter.allow("client" + std::to_string(i), t0);
  EXPECT_EQ(limiter.tracked_clients(), 10001U);
  // Five seconds at one token a second refills every bucket of burst 1, so the call by "late"
  // drops the full ones, leaving at most its own.
  limiter.allow("late", t0 + std::chrono::seconds(5));
  EXPECT_LE(limiter.tracked_clients(), 1U);
}

}  // namespace
}  // namespace velmora::server
