/*
 * Turns one parsed request into a Response. respond() matches the path exactly, checks the methods
 * each path accepts, and hands off to greeting, shorten, redirect, health or the inline icon
 * answer, with 404 for anything else. HTML answers go through page_response, which adds the
 * security headers, and message_response adds no-store for status pages. Greeting answers carry an
 * ETag checked against If-None-Match. shorten passes through the rate limiter, the link policy and
 * the store in that order, and redirect and health read the store.
 */
#include "server/routes.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "server/codes.h"
#include "server/favicon.h"
#include "server/names.h"
#include "server/pages.h"
#include "server/percent_forms.h"
#include "server/request_target.h"

namespace velmora::server {
namespace {

// No script, nothing from another host; inline styles, and images from here
// (the icon) or inline.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

bool is_get_or_head(std::string_view method) { return method == "GET" || method == "HEAD"; }

Response method_not_allowed(const char* allow) {
  Response response = message_response(405);
  response.set("Allow", allow);
  return response;
}

// Lowercases ASCII letters byte by byte; the unsigned char cast keeps bytes above 127 from
// reaching tolower as negative values.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Drops parameters after the first ';', then lowercases and trims spaces and tabs, so "
// Application/X-WWW-Form-Urlencoded ; charset=utf-8" matches; an empty or blank type does not.
bool is_form(std::string_view content_type) {
  const std::string type = lower(content_type.substr(0, content_type.find(';')));
  const auto first = type.find_first_not_of(" \t");
  const auto last = type.find_last_not_of(" \t");
  return first != std::string::npos &&
         type.substr(first, last - first + 1) == "application/x-www-form-urlencoded";
}

}  // namespace

// Compares names case-insensitively and returns the first matching entry in insertion order; a
// missing header and an empty value both give an empty view.
std::string_view Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (lower(key) == lower(name)) return value;
  }
  return {};
}

// 64-bit FNV-1a over the bytes, printed as 16 lowercase hex digits in double quotes: 18 characters
// plus the terminator fit in 24.
std::string entity_tag(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char tag[24];
  std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return tag;
}

// Splits the header on commas, trims each entry and strips a W/ prefix, so weak tags compare
// equal: W/"ab", "cd" matches the tag "cd" on its second entry. An empty header matches nothing.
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
    if (candidate.starts_with("W/")) candidate.remove_prefix(2);
    if (candidate == "*" || candidate == etag) return true;
    if (comma == std::string_view::npos) break;
    if_none_match.remove_prefix(comma + 1);
  }
  return false;
}

// Sets no Cache-Control; each caller picks its own.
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

Routes::Routes(RouteSettings settings, LinkStore& store, RateLimiter& limiter)
    : settings_(std::move(settings)), store_(store), limiter_(limiter) {}

// The target's query is split off first, so only the path is matched; the code route takes a slash
// followed by exactly kCodeLength characters that is_code accepts.
Response Routes::respond(const Request& request) const {
  const RequestTarget target = split_target(request.target);
  const std::string_view path = target.path;
  if (path == kGreetingPath) {
    if (!is_get_or_head(request.method)) return method_not_allowed("GET, HEAD");
    return greeting(request, target.query);
  }
  if (path == kShortenPath) {
    if (request.method != "POST") return method_not_allowed("POST");
    return shorten(request);
  }
  if (path == "/healthz") {
    if (!is_get_or_head(request.method)) return method_not_allowed("GET, HEAD");
    return health();
  }
  if (path == "/favicon.ico") {
    if (!is_get_or_head(request.method)) return method_not_allowed("GET, HEAD");
    // The icon is built without page_response, so it carries no page CSP and may be cached for a
    // day.
    Response response;
    response.set("Content-Type", "image/svg+xml");
    response.set("Cache-Control", "public, max-age=86400");
    response.set("X-Content-Type-Options", "nosniff");
    response.body = favicon_svg();
    return response;
  }
  if (path.size() == kCodeLength + 1 && path.front() == '/' && is_code(path.substr(1))) {
    if (!is_get_or_head(request.method)) return method_not_allowed("GET, HEAD");
    return redirect(path.substr(1));
  }
  return message_response(404);
}

Response Routes::greeting(const Request& request, std::string_view query) const {
  const auto names = greeting_names(query);
  if (!names) {
    Response response = page_response(400, incomplete_link_page());
    response.set("Cache-Control", "no-store");
    return response;
  }
  // The page is made from the names alone: its tag is that of the names and of
  // this build's page, without hashing the whole page for every request.
  static const std::string page_fingerprint = entity_tag(greeting_page(GreetingNames{"a", "b"}));
  // A NUL joins the names so ("ab","c") and ("a","bc") hash differently.
  std::string etag = entity_tag(page_fingerprint + names->loved_one + '\0' + names->sender);
  Response response = page_response(200, {});
  response.set("Cache-Control", "public, max-age=3600");
  // On a match the answer is 304 with an empty body, still carrying the tag and the cache header.
  if (etag_matches(request.if_none_match, etag)) {
    response.status = 304;
  } else {
    response.body = greeting_page(*names);
  }
  response.set("ETag", std::move(etag));
  return response;
}

Response Routes::shorten(const Request& request) const {
  // The limiter is asked before any other check, so oversized or malformed posts also spend a
  // token.
  if (!limiter_.allow(request.client)) {
    Response response = message_response(429);
    response.set("Retry-After", "60");
    return response;
  }
  if (request.body.size() > kMaxBodyBytes) return message_response(413);
  if (!is_form(request.content_type)) return message_response(415);
  const auto field = field_value(request.body, "url");
  if (!field) return message_response(400);
  const auto link = unescape_form_value(*field);
  if (!link || !valid_utf8(*link)) return message_response(400);
  // Malformed links give 400; links the policy refuses give 403.
  switch (judge_link(settings_.policy, *link)) {
    case LinkVerdict::kAccepted:
      break;
    case LinkVerdict::kTooLong:
    case LinkVerdict::kControlBytes:
      return message_response(400);
    case LinkVerdict::kNotHttp:
    case LinkVerdict::kForeignHost:
    case LinkVerdict::kNotGreeting:
      return message_response(403);
  }
  const auto stored = store_.code_for(*link, draw_code);
  // An empty result from code_for gives 503.
  if (!stored) return message_response(503);
  const std::string short_link =
      settings_.public_base.scheme + "://" + settings_.public_base.authority + "/" + stored->code;
  Response response = page_response(200, short_link_page(short_link));
  response.set("Cache-Control", "no-store");
  return response;
}

Response Routes::redirect(std::string_view code) const {
  LookupResult found = store_.long_link_of(code);
  // Unknown codes give 404; any status other than kFound reads as the store being unavailable.
  if (found.status == Lookup::kUnknown) return message_response(404);
  if (found.status != Lookup::kFound) return message_response(503);
  Response response;
  response.status = 302;
  response.set("Location", std::move(found.long_link));
  response.set("Cache-Control", "private, max-age=3600");
  response.set("Referrer-Policy", "no-referrer");
  return response;
}

// Plain text rather than a page, never cached, with 503 when the store reports itself unhealthy.
Response Routes::health() const {
  const bool ok = store_.healthy();
  Response response;
  response.status = ok ? 200 : 503;
  response.set("Content-Type", "text/plain; charset=utf-8");
  response.set("Cache-Control", "no-store");
  response.body = ok ? "ok\n" : "store unavailable\n";
  return response;
}

}  // namespace velmora::server
