/*
 * Builds what every answer shares: a case-insensitive header lookup, strong entity tags with the
 * If-None-Match test that turns an answer into a 304, and HTML responses that carry the same
 * security headers. message_response puts the status page in such a response and forbids caching
 * it.
 */
#include "server/routes/responses.h"

#include <cstdint>
#include <cstdio>

#include "core/text/ascii.h"
#include "server/routes/pages.h"

namespace velmora::server {
namespace {

// No script, nothing from another host; inline styles, and images from here
// (the icon) or inline.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

}  // namespace

// The first pair whose name matches, regardless of case, wins; a missing header gives an empty
// view, the same as an empty value.
std::string_view Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (ascii::equal_ignoring_case(key, name)) return value;
  }
  return {};
}

std::string entity_tag(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  // The 64-bit hash is written as sixteen hex digits in quotes, which with the terminator needs 19
  // bytes and fits in the 24.
  char tag[24];
  std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return tag;
}

// Each comma-separated entry is trimmed of spaces and tabs and compared in turn; W/"a1", "b2"
// against "b2" fails on the first entry and matches on the second.
bool etag_matches(std::string_view if_none_match, std::string_view etag) {
  while (!if_none_match.empty()) {
    const auto comma = if_none_match.find(',');
    std::string_view candidate = if_none_match.substr(0, comma);
    while (!candidate.empty() && (candidate.front() == ' ' || candidate.front() == '\t')) {
      candidate.remove_prefix(1);
    }
    while (!candidate.empty() && (candidate.back() == ' ' || candidate.back() == '\t')) {
      candidate.remove_suffix(1);
    }
    // Dropping the weak prefix makes a weak tag match the strong tag with the same quoted value.
    if (candidate.starts_with("W/")) candidate.remove_prefix(2);
    if (candidate == "*" || candidate == etag) return true;
    if (comma == std::string_view::npos) break;
    if_none_match.remove_prefix(comma + 1);
  }
  return false;
}

Response page_response(int status, std::string body) {
  Response response;
  response.status = status;
  response.set("Content-Type", "text/html; charset=utf-8");
  response.set("Content-Security-Policy", kContentSecurityPolicy);
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Referrer-Policy", "no-referrer");
  response.body = std::move(body);
  return response;
}

Response message_response(int status) {
  Response response = page_response(status, message_page(status));
  response.set("Cache-Control", "no-store");
  return response;
}

}  // namespace velmora::server
