/*
 * Turns a long link into a short one by posting it to the shortening service and cutting the
 * answer out of the returned page, then decides which link the caller gets. The request is a form
 * POST through http_fetch, with the endpoint's time-out and a cap on the page size. The page is
 * percent-decoded and the text between two markers is checked before it is used. choose_link falls
 * back to the long link, and flags the failure, when shortening gives nothing usable.
 */
#include "core/shortlink/short_link.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/http/fetch.h"
#include "core/text/primitives.h"
#include "core/text/web/address.h"
#include "core/text/web/extract.h"
#include "core/text/web/percent.h"

namespace velmora {

ShortenerEndpoint shortener_endpoint(std::string_view host) {
  return ShortenerEndpoint{concat_text("http://", host, "/index.php/url/shorten"), {}};
}

Text shorten_link(const Text& long_link, const ShortenerEndpoint& endpoint) {
  const Text body = concat_text("url=", percent_encode_utf8(long_link, false));
  Text address = endpoint.address;
  FetchOptions options;
  options.method = 1;
  options.request_body = text_to_bytes(body);
  options.timeout_seconds = endpoint.timeout_seconds;
  options.max_body_bytes = kMaxAnswerPageBytes;
  // http_fetch takes the address by reference and may rewrite it, so a local copy is passed and
  // the endpoint stays unchanged.
  const Bytes page_bytes = http_fetch(address, options);
  const Text page = percent_decode_utf8(bytes_to_text(page_bytes));
  Text link = text_between(page, kShortLinkLeftMarker, kShortLinkRightMarker);
  // Any text that is cut out but fails the check becomes the empty text, which choose_link reads
  // as failure.
  return is_usable_short_link(link) ? link : Text();
}

bool is_usable_short_link(const Text& link) {
  const std::string_view s = link.view();
  if (s.size() > kMaxShortLinkBytes || !has_web_scheme(link)) return false;
  const std::size_t host = s.find("://") + 3;
  if (host == s.size() || s[host] == '/' || s[host] == '?' || s[host] == '#') return false;
  // Blanks and control bytes anywhere reject the link, the same range that request_target escapes.
  return std::none_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7F;
  });
}

LinkChoice choose_link(std::int32_t check_state, const Text& long_link,
                       const ShortenerEndpoint& endpoint) {
  // Only state 1 shortens; any other value keeps the long link with no failure flag.
  if (check_state != 1) return LinkChoice{long_link, false};
  Text short_link = shorten_link(long_link, endpoint);
  if (short_link.empty()) return LinkChoice{long_link, true};
  return LinkChoice{std::move(short_link), false};
}

}  // namespace velmora
