/*
 * Answers each request from the route table in the same steps: split the target, find the row,
 * refuse what the row does not take (404 for an unknown or hidden route, 405 with Allow for a
 * wrong method), then call the row's handler. respond_at_once makes the same refusal first, then
 * runs loop handlers at once, or tries the row's quick handler. The quick handler either answers
 * from memory or returns nothing, and the request then goes to a worker that calls respond. The
 * handlers share the store, the shortening rate limiter, a mutable limiter of unknown-code guesses
 * and the card cache.
 */
#include "server/routes/routes.h"

#include "core/text/ascii.h"
#include "core/text/code_pages/utf8.h"
#include "server/cards/card_drawing.h"
#include "server/cards/qr_code.h"
#include "server/http/client_address.h"
#include "server/http/percent_forms.h"
#include "server/http/request_target.h"
#include "server/routes/favicon.h"
#include "server/routes/names.h"
#include "server/routes/pages.h"
#include "server/store/codes.h"

namespace velmora::server {
namespace {

// Only the media type before any ';' counts, lowered and trimmed:
// "Application/X-WWW-Form-Urlencoded; charset=utf-8" passes, while an empty header has no first
// character and fails.
bool is_form(std::string_view content_type) {
  const std::string type = ascii::lowered(content_type.substr(0, content_type.find(';')));
  const auto first = type.find_first_not_of(" \t");
  const auto last = type.find_last_not_of(" \t");
  return first != std::string::npos &&
         type.substr(first, last - first + 1) == "application/x-www-form-urlencoded";
}

}  // namespace

// settings_ is declared before guesses_, so the limiter reads guess_limit after the settings are
// moved in; reordering these members would make it read them before they are set.
Routes::Routes(RouteSettings settings, LinkStore& store, RateLimiter& limiter)
    : settings_(std::move(settings)),
      store_(store),
      limiter_(limiter),
      guesses_(settings_.guess_limit, settings_.guess_limit) {
  if (!settings_.cards) settings_.cards = std::make_shared<CardCache>();
}

Response Routes::respond(const Request& request) const {
  const RequestTarget target = split_target(request.target);
  const RouteRow& row = route_row(target.path);
  if (auto refused = refusal(row, request)) return std::move(*refused);
  return (this->*row.handler)(request, target.query);
}

// Refusals come first here too, so a hidden route or a wrong method never reaches a worker.
std::optional<Response> Routes::respond_at_once(const Request& request) const {
  const RequestTarget target = split_target(request.target);
  const RouteRow& row = route_row(target.path);
  if (auto refused = refusal(row, request)) return refused;
  if (row.worker == Worker::kLoop) return (this->*row.handler)(request, target.query);
  if (row.quick != nullptr) return (this->*row.quick)(request, target.query);
  return std::nullopt;
}

// 404 is checked before 405, so a client that /metrics does not let in gets 404 for any method.
std::optional<Response> Routes::refusal(const RouteRow& row, const Request& request) const {
  if (row.handler == nullptr || (row.for_operators && !lets_in_operator(request))) {
    return message_response(404);
  }
  if (!takes_method(row, request.method)) {
    Response response = message_response(405);
    response.set("Allow", std::string(row.allow));
    return response;
  }
  return std::nullopt;
}

// Without metrics text no client is let in, whatever metrics_access says; loopback access also
// refuses any request marked as relayed by a proxy.
bool Routes::lets_in_operator(const Request& request) const {
  if (!settings_.metrics_text) return false;
  switch (settings_.metrics_access) {
    case MetricsAccess::kAnyone:
      return true;
    case MetricsAccess::kLoopback:
      return !request.via_proxy && is_loopback(request.client);
    case MetricsAccess::kNobody:
      break;
  }
  return false;
}

Response Routes::greeting(const Request& request, std::string_view query) const {
  const auto names = greeting_names(query);
  if (!names) {
    Response response = page_response(400, incomplete_link_page());
    response.set("Cache-Control", "no-store");
    return response;
  }
  // The page is made from the names' query alone (and the public base): its tag
  // is that of the query and of this build's page, without hashing the whole
  // page for every request.
  static const std::string page_fingerprint =
      entity_tag(greeting_page(GreetingNames{"a", "b"}, page_addresses("http", "a", "lx=a&cl=b")));
  // The tag hashes the page fingerprint, the public base and the names' query, with a zero byte
  // between the base and the query so their boundary cannot shift; a change to the page template,
  // the base or the names changes the tag.
  const std::string query_of_names = *names_query(query);
  std::string etag = entity_tag(page_fingerprint + settings_.public_base.scheme + "://" +
                                settings_.public_base.authority + '\0' + query_of_names);
  Response response = page_response(200, {});
  // Two people's names: kept by their own browser only, never by a shared cache.
  response.set("Cache-Control", "private, max-age=3600");
  // A 304 keeps the ETag and Cache-Control headers but has no body.
  if (etag_matches(request.if_none_match, etag)) {
    response.status = 304;
  } else {
    response.body =
        greeting_page(*names, page_addresses(settings_.public_base.scheme,
                                             settings_.public_base.authority, query_of_names));
  }
  response.set("ETag", std::move(etag));
  return response;
}

Response Routes::shorten(const Request& request, std::string_view /*query*/) const {
  // The rate limit is spent before the body is looked at, so every attempt counts, valid or not.
  if (!limiter_.allow(limit_key(request.client))) {
    Response response = message_response(429);
    response.set("Retry-After", "60");
    return response;
  }
  // The checks run from cheap to costly: size over 8192 bytes (413), media type (415), the url
  // field, its decoding and UTF-8 (400), then the link policy, and only then the store.
  if (request.body.size() > kMaxBodyBytes) return message_response(413);
  if (!is_form(request.content_type)) return message_response(415);
  const auto field = field_value(request.body, "url");
  if (!field) return message_response(400);
  const auto link = unescape_form_value(*field);
  if (!link || !utf8::is_valid(*link)) return message_response(400);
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
  // The store either returns the link's code or stores the link with a code from draw_code; a
  // failure here is not retried.
  const auto stored = store_.code_for(*link, draw_code);
  if (!stored) return message_response(503);
  if (stored->removed) return message_response(403);  // taken down: not shortened again
  const std::string short_link =
      settings_.public_base.scheme + "://" + settings_.public_base.authority + "/" + stored->code;
  Response response = page_response(200, short_link_page(short_link));
  response.set("Cache-Control", "no-store");
  return response;
}

namespace {

// The long link as a Location: ASCII only, bytes from 0x80 on percent-encoded
// as a browser sends them.
std::string ascii_location(std::string_view link) {
  std::string out;
  out.reserve(link.size());
  for (const char c : link) {
    const auto b = static_cast<unsigned char>(c);
    // ASCII bytes are copied unchanged; each byte of a multi-byte UTF-8 character becomes its own
    // percent escape.
    if (b < 0x80) {
      out += c;
    } else {
      ascii::append_percent_escape(out, b);
    }
  }
  return out;
}

Response redirect_answer(const LookupResult& found) {
  if (found.status == Lookup::kUnknown) return message_response(404);
  if (found.status == Lookup::kRemoved) return message_response(410);
  // Any status other than found, unknown or removed, such as a failed look-up, is 503.
  if (found.status != Lookup::kFound) return message_response(503);
  Response response;
  response.status = 302;
  response.set("Location", ascii_location(found.long_link));
  response.set("Cache-Control", "private, max-age=3600");
  response.set("Referrer-Policy", "no-referrer");
  return response;
}

Response too_many_guesses() {
  Response response = message_response(429);
  response.set("Retry-After", "60");
  return response;
}

// route_row sends only code-shaped paths here, so dropping the slash leaves exactly the code.
std::string_view code_of(const Request& request) {
  return split_target(request.target).path.substr(1);
}

}  // namespace

// A client that asked for too many codes that do not exist is told 429 before
// any look-up, so guessing costs the store nothing more.
Response Routes::redirect(const Request& request, std::string_view /*query*/) const {
  // would_allow only tests the client's budget, and allow spends it only when the code turns out
  // unknown. Following real links and store failures therefore never count as guesses.
  const std::string client = limit_key(request.client);
  if (!guesses_.would_allow(client)) return too_many_guesses();
  const LookupResult found = store_.long_link_of(code_of(request));
  if (found.status == Lookup::kUnknown) guesses_.allow(client);
  return redirect_answer(found);
}

// This is the loop-side twin of redirect: it makes the same guess check but reads only the store's
// memory. When that gives nothing, the request goes to the store worker, which checks the guesses
// again.
std::optional<Response> Routes::remembered_redirect(const Request& request,
                                                    std::string_view /*query*/) const {
  const std::string client = limit_key(request.client);
  if (!guesses_.would_allow(client)) return too_many_guesses();
  const auto remembered = store_.remembered_link_of(code_of(request));
  if (!remembered) return std::nullopt;
  if (remembered->status == Lookup::kUnknown) guesses_.allow(client);
  return redirect_answer(*remembered);
}

Response Routes::health(const Request& /*request*/, std::string_view /*query*/) const {
  const std::string problem = store_.health_problem();
  Response response;
  // The body names the store's problem, so the check explains a 503 in plain text.
  response.status = problem.empty() ? 200 : 503;
  response.set("Content-Type", "text/plain; charset=utf-8");
  response.set("Cache-Control", "no-store");
  response.body = problem.empty() ? "ok\n" : "store unavailable: " + problem + "\n";
  return response;
}

// This is not built with page_response, so it carries none of the page headers; any cache may keep
// the icon for a day.
Response Routes::favicon(const Request& /*request*/, std::string_view /*query*/) const {
  Response response;
  response.set("Content-Type", "image/svg+xml");
  response.set("Cache-Control", "public, max-age=86400");
  response.set("X-Content-Type-Options", "nosniff");
  response.body = favicon_svg();
  return response;
}

Response Routes::metrics(const Request& /*request*/, std::string_view /*query*/) const {
  Response response;
  response.set("Content-Type", kMetricsContentType);
  response.set("Cache-Control", "no-store");
  // metrics_text is set here, because refusal already turned away every request that
  // lets_in_operator refused, and that refuses everyone when the text is missing.
  response.body = settings_.metrics_text();
  return response;
}

namespace {

// The key of a card in the cache: both names.
std::string card_key(const GreetingNames& names) { return names.loved_one + '\0' + names.sender; }

// The ETag goes on both the 200 and the 304, so a browser keeps revalidating with the same tag.
Response card_answer(const Card& card, std::string_view if_none_match) {
  Response response;
  response.set("Content-Type", "image/png");
  // A card's address names what is drawn on it.
  response.set("Cache-Control", "public, max-age=604800");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("ETag", card.etag);
  if (etag_matches(if_none_match, card.etag)) {
    response.status = 304;
  } else {
    response.body = card.png;
  }
  return response;
}

// A link that qr_svg cannot encode is answered with 404.
Response qr_answer(std::string_view link) {
  auto svg = qr_svg(link);
  if (!svg) return message_response(404);
  Response response;
  response.set("Content-Type", "image/svg+xml");
  // The page's link may be shortened any time: a short link then replaces it.
  response.set("Cache-Control", "public, max-age=60");
  response.set("X-Content-Type-Options", "nosniff");
  response.body = std::move(*svg);
  return response;
}

}  // namespace

// Names that do not parse get 404 here, not the 400 page that a greeting gives.
Response Routes::card(const Request& request, std::string_view query) const {
  const auto names = greeting_names(query);
  if (!names) return message_response(404);
  // The cache draws the card only when it does not already hold it; this runs on the row's drawing
  // worker.
  const auto drawn = settings_.cards->get(card_key(*names), [&] {
    yield_to_event_loops();
    return draw_card(*names);
  });
  return card_answer(*drawn, request.if_none_match);
}

// This is the quick handler on the loop: a kept card is answered at once, and a missing one is
// left to card on a drawing worker.
std::optional<Response> Routes::cached_card(const Request& request, std::string_view query) const {
  const auto names = greeting_names(query);
  if (!names) return message_response(404);
  const auto kept = settings_.cards->find(card_key(*names));
  if (!kept) return std::nullopt;
  return card_answer(*kept, request.if_none_match);
}

Response Routes::qr_code(const Request& /*request*/, std::string_view query) const {
  const auto names = names_query(query);
  if (!names) return message_response(404);
  const BaseAddress& base = settings_.public_base;
  const std::string page = page_addresses(base.scheme, base.authority, *names).page;
  // The short link when the page's link has one; the page's own address when
  // it has none, or when the store cannot say.
  const CodeLookup found = store_.code_of(page);
  // An unknown code or a failed look-up falls back to the page's own address.
  if (found.status == Lookup::kFound) {
    return qr_answer(base.scheme + "://" + base.authority + "/" + found.code);
  }
  return qr_answer(page);
}

// This is the row's impatient handler: when the store worker has not answered within the patience,
// the loop answers with this instead of a 503.
Response Routes::page_qr_code(const Request& /*request*/, std::string_view query) const {
  const auto names = names_query(query);
  if (!names) return message_response(404);
  const BaseAddress& base = settings_.public_base;
  return qr_answer(page_addresses(base.scheme, base.authority, *names).page);
}

std::optional<Response> Routes::remembered_qr_code(const Request& /*request*/,
                                                   std::string_view query) const {
  const auto names = names_query(query);
  if (!names) return message_response(404);
  const BaseAddress& base = settings_.public_base;
  const std::string page = page_addresses(base.scheme, base.authority, *names).page;
  const auto code = store_.remembered_code_of(page);
  // No remembered code does not mean that none exists, so the store worker is asked rather than
  // falling back to the page address here.
  if (!code) return std::nullopt;
  return qr_answer(base.scheme + "://" + base.authority + "/" + *code);
}

}  // namespace velmora::server
