// The request side of the service: request targets, form bodies and names,
// through the same routes the listener calls, over an in-memory store.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/http/percent_forms.h"
#include "server/http/request_target.h"
#include "server/policy/link_policy.h"
#include "server/routes/html.h"
#include "server/routes/names.h"
#include "server/routes/pages.h"
#include "server/routes/routes.h"
#include "server/store/sqlite_store.h"

namespace {

using namespace velmora::server;

const Routes& routes() {
  static auto store = open_sqlite_store(":memory:");
  static RateLimiter limiter(0, 0);
  static const BaseAddress base{"http", "127.0.0.1:8080"};
  static const Routes instance(RouteSettings{base, make_link_policy(base, {"g.example"})}, *store,
                               limiter);
  return instance;
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\n');
  const std::string_view target = input.substr(0, split);
  const std::string_view body =
      split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  // Names: whatever the escapes, the page holds them only escaped.
  const std::string name = decode_name(target);
  const std::string escaped = html_escape(name);
  check(escaped.find('<') == std::string::npos && escaped.find('"') == std::string::npos);
  const auto names = greeting_names(split_target(target).query);
  if (names) {
    // The addresses of the page and its pictures come from the raw query.
    const std::string page = greeting_page(
        *names, page_addresses("http", "127.0.0.1:8080", *names_query(split_target(target).query)));
    check(page.find("<script") == std::string::npos);
  }

  // Form values: a strict decode never grows the value.
  if (const auto value = unescape_form_value(body)) check(value->size() <= body.size());
  (void)judge_link(make_link_policy(BaseAddress{"http", "127.0.0.1:8080"}, {}), body);

  // The routes answer everything with a status, and only a shortening holds the markers.
  for (const std::string_view method : {"GET", "POST"}) {
    Request request;
    request.method = method;
    request.target = target;
    request.content_type = "application/x-www-form-urlencoded";
    request.body = body;
    request.client = "127.0.0.1";
    const Response response = routes().respond(request);
    check(response.status >= 200 && response.status < 600);
    const bool markers = response.body.find(kLeftMarker) != std::string::npos;
    check(!markers || (response.status == 200 && method == "POST"));
  }
  return 0;
}
