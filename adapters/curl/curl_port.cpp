#include "adapters/curl/curl_port.h"

#include <curl/curl.h>

#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/curl/curl_session.h"
#include "core/text/ascii.h"

namespace velmora {
namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// ----- Cookies -----
// Each request runs with a cookie store of its own, filled from the
// process-wide one; what the response changed in it goes to the process-wide
// store only when the response is taken (see store_cookies), so that nothing
// of a broken or abandoned response is kept.

std::vector<std::string> cookie_lines(CURL* curl) {
  std::vector<std::string> lines;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list) != CURLE_OK) return lines;
  for (curl_slist* at = list; at != nullptr; at = at->next) lines.emplace_back(at->data);
  curl_slist_free_all(list);
  return lines;
}

// A handle that works on the process-wide store.
EasyHandle store_handle() {
  EasyHandle handle(curl_easy_init());
  if (handle) curl_easy_setopt(handle.get(), CURLOPT_SHARE, shared_cookie_store());
  return handle;
}

std::atomic<bool> store_holds_cookies{false};

std::vector<std::string> stored_cookie_lines() {
  if (!store_holds_cookies.load(std::memory_order_acquire)) return {};
  const EasyHandle handle = store_handle();
  return handle ? cookie_lines(handle.get()) : std::vector<std::string>();
}

// A cookie line's fields, tab-separated: domain, tail match, path, secure,
// expiry, name, value.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  while (true) {
    const std::size_t tab = line.find('\t', begin);
    out.push_back(line.substr(begin, tab - begin));
    if (tab == std::string_view::npos) return out;
    begin = tab + 1;
  }
}

// The cookie a line is about: domain, path and name.
std::string cookie_key(std::string_view line) {
  constexpr std::string_view http_only = "#HttpOnly_";
  if (line.starts_with(http_only)) line.remove_prefix(http_only.size());
  const auto f = fields(line);
  if (f.size() < 7) return std::string(line);
  return std::string(f[0]) + '\t' + std::string(f[2]) + '\t' + std::string(f[5]);
}

// The same cookie, expired: the store drops it.
std::string expired(std::string_view line) {
  auto f = fields(line);
  if (f.size() < 7) return {};
  f[4] = "1";
  std::string out;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (i > 0) out += '\t';
    out += f[i];
  }
  return out;
}

// The lines that turn the store `before` into `after`, one per line.
std::string cookie_changes(const std::vector<std::string>& before,
                           const std::vector<std::string>& after) {
  std::map<std::string, std::string_view> old;
  for (const auto& line : before) old.emplace(cookie_key(line), line);
  std::string changes;
  for (const auto& line : after) {
    const auto it = old.find(cookie_key(line));
    if (it == old.end() || it->second != line) changes += line + '\n';
    if (it != old.end()) old.erase(it);
  }
  for (const auto& [key, line] : old) changes += expired(line) + '\n';
  return changes;
}

void store_cookies(const std::string& changes) {
  if (changes.empty()) return;
  const EasyHandle handle = store_handle();
  if (!handle) return;
  std::string_view rest = changes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty()) curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, line.c_str());
  }
  store_holds_cookies.store(true, std::memory_order_release);
}

// ----- One request -----

struct Receiving {
  const WireRequest& request;
  WireReply& reply;
  const std::atomic<bool>& stop;
  bool block_ended = false;  // the latest header block reached its empty line
  bool too_large = false;
};

long status_of(std::string_view status_line) {
  const std::size_t blank = status_line.find(' ');
  if (blank == std::string_view::npos) return 0;
  long status = 0;
  const char* begin = status_line.data() + blank + 1;
  std::from_chars(begin, status_line.data() + status_line.size(), status);
  return status;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<Receiving*>(user);
  const std::size_t n = size * count;
  if (r->reply.body.size() + n > r->request.max_body) {
    r->too_large = true;
    return 0;  // ends the transfer
  }
  r->reply.body.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<Receiving*>(user);
  const std::string_view line(data, size * count);
  // Each response (an interim 100 Continue, say) starts with its status line;
  // only the last one's header block is kept.
  if (line.starts_with("HTTP/")) {
    r->reply.headers.clear();
    r->reply.status = status_of(line);
    r->block_ended = false;
  }
  if (r->reply.headers.size() + line.size() > kMaxResponseHeaderBytes) {
    r->too_large = true;
    return 0;
  }
  r->reply.headers.append(line);
  if ((line == "\r\n" || line == "\n") && r->reply.status >= 200) r->block_ended = true;
  // A body whose size is announced gets its room at once (within the limit).
  constexpr std::string_view length = "Content-Length:";
  if (ascii::starts_with_ignoring_case(line, length)) {
    std::string_view value = line.substr(length.size());
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    std::size_t announced = 0;
    std::from_chars(value.data(), value.data() + value.size(), announced);
    if (announced > 0 && announced <= r->request.max_body) r->reply.body.reserve(announced);
  }
  return line.size();
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const Receiving*>(user)->stop.load(std::memory_order_relaxed) ? 1 : 0;
}

// The composed header text as libcurl's list, plus empty entries that keep
// libcurl from adding headers of its own that the composition did not ask for.
HeaderList header_list(std::string_view text) {
  curl_slist* list = nullptr;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(begin, end - begin));
    begin = end + 2;
    if (line.empty()) continue;
    // libcurl reads "Name:" with nothing after it as "do not send Name" and
    // sends "Name;" as "Name:": the caller's empty header goes out as it is.
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos &&
        line.find_first_not_of(" \t", colon + 1) == std::string::npos) {
      line.resize(colon);
      line += ';';
    }
    list = curl_slist_append(list, line.c_str());
  }
  for (const char* suppressed : {"Accept:", "Expect:", "Content-Type:", "Content-Length:",
                                 "Proxy-Connection:", "Transfer-Encoding:"}) {
    list = curl_slist_append(list, suppressed);
  }
  return HeaderList(list);
}

void perform(const WireRequest& request, WireReply& reply, const std::atomic<bool>& stop) {
  reply = WireReply{};
  const EasyHandle handle(curl_easy_init());
  CURL* curl = handle.get();
  if (curl == nullptr) return;
  const HeaderList headers = header_list(request.headers);
  Receiving receiving{request, reply, stop};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, request.target.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An abandoned handle does not wait for its name lookup to end.
  curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  // The proxy is only ever the one given: nothing is taken from the
  // environment, neither a proxy nor a list of hosts that bypass it.
  curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));

  // The request's own cookie store.
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  const std::vector<std::string> before =
      request.send_stored_cookies ? stored_cookie_lines() : std::vector<std::string>();
  for (const auto& line : before) curl_easy_setopt(curl, CURLOPT_COOKIELIST, line.c_str());

  if (request.post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiving);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &receiving);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &receiving);

  const CURLcode result = curl_easy_perform(curl);
  // A body cut off by the server keeps what arrived; anything else that went
  // wrong, or a header block that never ended, leaves nothing usable.
  const bool cut_short = result == CURLE_PARTIAL_FILE || result == CURLE_RECV_ERROR;
  reply.failed = receiving.too_large || !receiving.block_ended ||
                 (result != CURLE_OK && !cut_short) || stop.load();
  if (reply.failed) {
    reply.headers.clear();
    reply.body.clear();
    return;
  }
  reply.cookie_changes = cookie_changes(before, cookie_lines(curl));
}

std::string resolve(const std::string& base, const std::string& location) {
  const UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
  const unsigned int flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), flags) != CURLUE_OK) return {};
  char* joined = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &joined, 0) != CURLUE_OK) return {};
  std::string result(joined);
  curl_free(joined);
  return result;
}

}  // namespace

const HttpPort& curl_port() {
  static const HttpPort port{&ensure_curl_initialised, &perform, &resolve, &store_cookies};
  return port;
}

}  // namespace velmora
