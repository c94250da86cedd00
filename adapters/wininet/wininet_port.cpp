// The HTTP library table carried out over WinInet.
//
// Each request opens its own internet handle, connection and request, and
// closes them before it returns. WinInet's own cookie handling is off for
// every request (INTERNET_FLAG_NO_COOKIES): the stored cookies are read and
// sent here, and what a response sets goes back as `cookie_changes`, which the
// transfer puts into WinInet's store only when it takes the response. So
// nothing of a stopped or broken response is ever kept. Redirects are the
// transfer's business: WinInet never follows one (INTERNET_FLAG_NO_AUTO_REDIRECT).
//
// Text crosses into WinInet through the wide calls, converted from and to the
// system code page 936 as all the program's text is (gbk_to_utf16).
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "adapters/wininet/wininet_url.h"
#include "core/text/ascii.h"
#include "core/text/code_pages/codepage.h"
#include "ports/http_transfer.h"

namespace velmora {
namespace {

constexpr DWORD kReadPiece = 2048;
constexpr DWORD kFirstHeaderQuery = 2048;

// ----- Text at the boundary -----

std::wstring widen(std::string_view bytes) {
  const std::u16string units = gbk_to_utf16(bytes);
  return {units.begin(), units.end()};
}

std::string narrow(std::wstring_view wide) {
  const std::u16string units(wide.begin(), wide.end());
  return utf16_to_gbk(units);
}

// ----- Stopping -----
// A transfer runs on a thread of its own, which holds everything it uses;
// `perform` waits for it and looks at the stop flag every 20 ms. Told to stop,
// it closes the transfer's WinInet handles and returns at once as a failure.
// Closing the handles makes WinInet's blocking call in progress return (under
// Wine it returns only when WinInet's own wait for the network ends); the
// thread then finds its handles gone, ends, and its results go nowhere.
//
// A closed handle's value may be given to the next handle opened, of another
// transfer (Wine does so at once). So every call that does not wait for the
// network runs with the handles locked, and cannot meet a close; the two that
// wait (sending, reading) take their handle under the lock and call without it,
// so that a close can end them. Between the two a close, and another
// transfer's open of the same value, would have to fall within those few
// instructions.

class Handles {
 public:
  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;

  // Takes a handle just opened; false when it is null or the transfer has been
  // abandoned (the handle is closed then).
  bool keep(HINTERNET handle) {
    if (handle == nullptr) return false;
    std::lock_guard lock(mutex_);
    if (closed_) {
      InternetCloseHandle(handle);
      return false;
    }
    handles_[count_++] = handle;
    return true;
  }

  // Opens a handle from the one opened `index`-th (0: internet, 1: connection)
  // with `open`, all under the lock, and keeps it; false when that fails or the
  // transfer has been abandoned.
  template <typename Open>
  bool open_from(std::size_t index, Open open) {
    std::lock_guard lock(mutex_);
    if (closed_ || index >= count_) return false;
    HINTERNET handle = open(handles_[index]);
    if (handle == nullptr) return false;
    handles_[count_++] = handle;
    return true;
  }

  // Runs `call` on the handle opened `index`-th (2: the request) under the
  // lock; false when the handles have been closed.
  template <typename Call>
  bool with(std::size_t index, Call call) {
    std::lock_guard lock(mutex_);
    if (closed_ || index >= count_) return false;
    return call(handles_[index]);
  }

  // The handle opened `index`-th, for a call that waits for the network and
  // must be ended by a close; null once the handles have been closed.
  HINTERNET get(std::size_t index) {
    std::lock_guard lock(mutex_);
    return closed_ || index >= count_ ? nullptr : handles_[index];
  }

  // Closes the handles, the newest first.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    while (count_ > 0) InternetCloseHandle(handles_[--count_]);
  }

  bool closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  std::mutex mutex_;
  HINTERNET handles_[3] = {nullptr, nullptr, nullptr};
  std::size_t count_ = 0;
  bool closed_ = false;
};

// ----- Cookies -----
// A change is one line: the address of the request that got the response, a
// tab, and the value of one Set-Cookie header line.

std::wstring stored_cookies(const std::wstring& url) {
  DWORD size = 0;
  if (!InternetGetCookieExW(url.c_str(), nullptr, nullptr, &size, INTERNET_COOKIE_HTTPONLY,
                            nullptr) ||
      size == 0) {
    return {};
  }
  // The size asked for first may count bytes; the buffer's is given in
  // characters, as the call takes it. Another transfer may store a cookie
  // between the two calls: then ask again with the size reported.
  std::wstring cookies;
  for (int attempt = 0; attempt < 4; ++attempt) {
    cookies.assign(static_cast<std::size_t>(size) + 1, L'\0');
    size = static_cast<DWORD>(cookies.size());
    if (InternetGetCookieExW(url.c_str(), nullptr, cookies.data(), &size, INTERNET_COOKIE_HTTPONLY,
                             nullptr)) {
      cookies.resize(std::wstring_view(cookies.c_str()).size());
      return cookies;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
  }
  return {};
}

std::string cookie_changes(const std::string& url, std::string_view headers) {
  constexpr std::string_view set_cookie = "Set-Cookie:";
  std::string changes;
  while (!headers.empty()) {
    std::size_t end = headers.find('\n');
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(0, end);
    headers.remove_prefix(end == headers.size() ? end : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!ascii::starts_with_ignoring_case(line, set_cookie)) continue;
    line.remove_prefix(set_cookie.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) continue;
    changes += url;
    changes += '\t';
    changes += line;
    changes += '\n';
  }
  return changes;
}

void store_cookies(const std::string& changes) {
  std::string_view rest = changes;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == rest.size() ? end : end + 1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::wstring url = widen(line.substr(0, tab));
    const std::wstring cookie = widen(line.substr(tab + 1));
    InternetSetCookieExW(url.c_str(), nullptr, cookie.c_str(), INTERNET_COOKIE_HTTPONLY, 0);
  }
}

// ----- One request -----

// The raw header text of the response, asked for again with the size that
// WinInet reports when the first buffer is too small.
bool response_headers(HINTERNET request, std::string& out) {
  std::wstring buffer(kFirstHeaderQuery / sizeof(wchar_t), L'\0');
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr)) {
      return false;
    }
  }
  buffer.resize(size / sizeof(wchar_t));
  out = narrow(buffer);
  return true;
}

long status_code(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      nullptr)) {
    return 0;
  }
  return static_cast<long>(status);
}

// The object to ask the server for: the request target without its scheme and
// authority (through a proxy the target is absolute; WinInet makes it so again).
std::string object_of(const std::string& target) {
  if (target.empty() || target.front() == '/') return target.empty() ? "/" : target;
  const std::size_t scheme = target.find("://");
  if (scheme == std::string::npos) return target;
  const std::size_t path = target.find('/', scheme + 3);
  return path == std::string::npos ? "/" : target.substr(path);
}

// Fills `reply` (except `failed`); false when the transfer failed.
bool carry_out(const WireRequest& request, WireReply& reply, Handles& t) {
  const Origin origin = parse_origin(request.url);
  if (origin.host.empty()) return false;
  const std::string object = object_of(request.target);
  const std::string site = request.url.substr(0, request.url.size() - 1) + object;

  const std::wstring agent = widen(request.agent);
  const std::wstring proxy = widen("http=" + request.proxy);
  if (!t.keep(
          request.proxy.empty()
              ? InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)
              : InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), L"", 0))) {
    return false;
  }
  // No limit of WinInet's own on connecting, sending or receiving: the
  // runner's deadline ends a transfer, as on every platform.
  const DWORD no_limit = 0x7FFFFFFF;
  for (const DWORD option : {static_cast<DWORD>(INTERNET_OPTION_CONNECT_TIMEOUT),
                             static_cast<DWORD>(INTERNET_OPTION_SEND_TIMEOUT),
                             static_cast<DWORD>(INTERNET_OPTION_RECEIVE_TIMEOUT)}) {
    t.with(0, [&](HINTERNET internet) {
      DWORD value = no_limit;
      return InternetSetOptionW(internet, option, &value, sizeof value) != FALSE;
    });
  }
  const std::wstring host = widen(origin.host);
  if (!t.open_from(0, [&](HINTERNET internet) {
        return InternetConnectW(internet, host.c_str(), origin.port, nullptr, nullptr,
                                INTERNET_SERVICE_HTTP, 0, 0);
      })) {
    return false;
  }
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE | INTERNET_FLAG_NO_COOKIES |
                INTERNET_FLAG_NO_AUTO_REDIRECT;
  flags |= origin.secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  const std::wstring verb = request.post ? L"POST" : L"GET";
  const std::wstring wide_object = widen(object);
  if (!t.open_from(1, [&](HINTERNET connection) {
        return HttpOpenRequestW(connection, verb.c_str(), wide_object.c_str(), L"HTTP/1.1", nullptr,
                                nullptr, flags, 0);
      })) {
    return false;
  }

  std::wstring headers = widen(request.headers);
  if (request.send_stored_cookies) {
    const std::wstring cookies = stored_cookies(widen(site));
    if (!cookies.empty()) headers += L"Cookie: " + cookies + L"\r\n";
  }
  const auto header_length = static_cast<DWORD>(headers.size());
  const std::string_view body = request.post ? request.body : std::string_view();
  if (body.size() > MAXDWORD) return false;
  // WinInet takes the body as writable memory but only reads it.
  std::string body_copy(body);
  if (!HttpSendRequestW(t.get(2), headers.empty() ? nullptr : headers.c_str(), header_length,
                        body_copy.empty() ? nullptr : body_copy.data(),
                        static_cast<DWORD>(body_copy.size()))) {
    return false;
  }

  if (!t.with(2, [&](HINTERNET r) {
        reply.status = status_code(r);
        return response_headers(r, reply.headers);
      })) {
    return false;
  }
  if (reply.headers.size() > kMaxResponseHeaderBytes) return false;

  char piece[kReadPiece];
  while (true) {
    HINTERNET handle = t.get(2);
    if (handle == nullptr) return false;
    DWORD read = 0;
    // A read that fails after the headers ends the body with what arrived
    // (the server cut it short), unless the transfer was stopped.
    if (!InternetReadFile(handle, piece, kReadPiece, &read) || read == 0) break;
    if (reply.body.size() + read > request.max_body) return false;
    reply.body.append(piece, read);
  }
  if (t.closed()) return false;
  reply.cookie_changes = cookie_changes(site, reply.headers);
  return true;
}

// One transfer, owned jointly by `perform` and the thread that carries it out.
struct Job {
  explicit Job(const WireRequest& r) : request(r), body(r.body) { request.body = body; }

  WireRequest request;
  std::string body;
  WireReply reply;
  Handles handles;
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;  // guarded by mutex
  bool ok = false;    // guarded by mutex
};

void run(const std::shared_ptr<Job>& job) {
  const bool ok = carry_out(job->request, job->reply, job->handles);
  job->handles.close();
  {
    std::lock_guard lock(job->mutex);
    job->ok = ok;
    job->done = true;
  }
  job->changed.notify_all();
}

void perform(const WireRequest& request, WireReply& reply, const std::atomic<bool>& stop) {
  reply = WireReply{};
  auto job = std::make_shared<Job>(request);
  try {
    std::thread([job] { run(job); }).detach();
  } catch (const std::system_error&) {
    return;
  }
  std::unique_lock lock(job->mutex);
  while (!job->done) {
    if (stop.load()) {
      lock.unlock();
      job->handles.close();
      return;
    }
    job->changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  if (!job->ok || stop.load()) return;
  reply = std::move(job->reply);
  reply.failed = false;
}

void prepare() {}

}  // namespace

const HttpPort* platform_http_port() {
  static const HttpPort port{&prepare, &perform, &resolve_location, &store_cookies};
  return &port;
}

}  // namespace velmora
