/*
 * Builds the header text of a request by appending default lines to the caller's own, picks the
 * user agent, and gathers cookie values out of a response's header text. Each presence check is a
 * substring search over the whole text, so the words count as present wherever they appear, even
 * inside another line's value.
 */
#include "core/http/request_headers.h"

#include "core/text/line_reader.h"
#include "core/text/numbers.h"
#include "core/text/primitives.h"
#include "core/text/search/cutting.h"
#include "core/text/search/search.h"
#include "core/text/web/extract.h"

namespace velmora {
namespace {

bool present(const Text& headers, const char* words) {
  return find_text(headers, words, 1, true) != -1;
}

}  // namespace

Text compose_request_headers(const Text& caller_headers, const Text& address, const Text& method,
                             const Bytes& body, const Text& cookies) {
  Text headers = caller_headers;
  // "Accept" also matches inside "Accept-Language", so a caller line of either kind keeps the
  // default Accept line out.
  if (!present(headers, "Accept")) headers = concat_text(headers, kDefaultAccept);
  // Tested before "Referer" because the marker contains that word; in this order the marker is
  // removed and no Referer line is added.
  if (present(headers, "RefererNo")) {
    headers = replace_subtext(headers, "RefererNo", Text(), 1, 1, true);
  } else if (!present(headers, "Referer")) {
    headers = concat_text(headers, "Referer: ", address, "\r\n");
  }
  if (!present(headers, "Accept-Language")) {
    headers = concat_text(headers, "Accept-Language: zh-cn\r\n");
  }
  // A GET, or a POST with an empty body, gets neither line.
  if (method == Text("POST") && !body.empty()) {
    if (!present(headers, "Content-Type")) {
      headers = concat_text(headers, "Content-Type: application/x-www-form-urlencoded\r\n");
    }
    if (!present(headers, "Content-Length")) {
      headers =
          concat_text(headers, "Content-Length: ", number_to_text(bytes_length(body)), "\r\n");
    }
  }
  // The Cookie line ends with an extra CR LF, so it is the last line composed here.
  if (!cookies.empty()) headers = concat_text(headers, "Cookie: ", cookies, "\r\n\r\n");
  return headers;
}

Text request_user_agent(const Text& caller_headers) {
  // Otherwise the text between the first "User-Agent:" and the next CR LF, trimmed.
  if (find_text(caller_headers, "User-Agent:", 1, true) == -1) return kDefaultUserAgent;
  return trim_both(text_between(caller_headers, "User-Agent:", "\r\n"));
}

Text collect_cookies(const Text& header_text) {
  if (find_text(header_text, "Set-Cookie: ", 1, true) == -1) return {};
  std::string collected;
  TextStream stream(header_text.str());
  while (!stream.at_end()) {
    const Text line = read_line(stream);
    if (find_text(line, "Set-Cookie: ", 1, true) <= 0) continue;
    // Drops the first 12 characters, the length of "Set-Cookie: ", so the value is taken to start
    // there; "Set-Cookie: sid=42; path=/" adds "sid=42;".
    const Text cookie_line = replace_span(line, 1, 12);
    collected += text_before(cookie_line, ";").view();
    collected += ';';
  }
  return Text(std::move(collected));
}

}  // namespace velmora
