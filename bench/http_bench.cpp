// http_fetch against plain libcurl transfers of the same requests, over
// loopback.
//
// The two sides of each comparison run interleaved, in small alternating
// batches (A B B A, so that a drift of the machine's speed falls on both
// alike), and each figure is the median of the per-batch ratios with their
// range: run one after the other as blocks, the sides met different machine
// states and the same comparison gave anything from 0.6 to 4. Each figure is
// given by wall clock and by the process's CPU time; on a shared machine the
// second is the steadier.
//
// With the Qt program built, http_fetch is measured a second time with the
// program's Qt event pump installed, as the program runs it: that is the figure
// that counts.
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "adapters/curl/curl_port.h"
#include "adapters/curl/curl_session.h"
#include "core/http/fetch.h"
#include "core/http/transfer.h"
#include "core/text/numbers.h"
#include "figures.h"
#include "support/scripted_server.h"

#ifdef VELMORA_BENCH_WITH_QT
#include <QApplication>

#include "adapters/qt/qt_event_pump.h"
#endif

namespace velmora {
namespace {

using testing::http_response;
using testing::ScriptedServer;

const std::string kBody(300, 'b');
constexpr std::size_t kBigBody = 48U * 1024U * 1024U;

ScriptedServer& page_server() {
  static ScriptedServer server({http_response("200 OK", "", std::string(1024, 'p'))});
  return server;
}

ScriptedServer& big_server() {
  static ScriptedServer server({http_response("200 OK", "", std::string(kBigBody, 'x'))});
  return server;
}

struct Received {
  CURL* curl = nullptr;
  std::string body;
  bool sized = false;
};

// Like http_fetch's transfer, the body gets its room at once when the response
// announces its length (here read when the first bytes arrive, once the
// headers are in).
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<Received*>(user);
  if (!r->sized) {
    r->sized = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(r->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
      r->body.reserve(static_cast<std::size_t>(length));
    }
  }
  r->body.append(data, size * count);
  return size * count;
}

// The same request as http_fetch sends, made with libcurl on this thread, with
// a shared cookie store attached as http_fetch's transfer has.
std::string plain_curl(const std::string& url, const std::string* body) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const char* h : {"Accept: */*", "Accept-Language: zh-cn",
                        "Content-Type: application/x-www-form-urlencoded", "Expect:"}) {
    headers = curl_slist_append(headers, h);
  }
  Received received;
  received.curl = curl;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_SHARE, shared_cookie_store());
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return std::move(received.body);
}

using Side = std::function<std::size_t()>;  // one request; gives the body's size

std::size_t fetch_post() {
  FetchOptions o;
  o.method = 1;
  o.request_body = Bytes(kBody);
  Text address(page_server().url("/form"));
  return http_fetch(address, o).size();
}

std::size_t plain_post() { return plain_curl(page_server().url("/form"), &kBody).size(); }

// The same transfer as http_fetch runs, on the calling thread: what the worker
// thread, the hand-over and the wait add is the difference to fetch_post.
std::size_t transfer_post() {
  const std::atomic<bool> stop{false};
  HttpExchange e;
  e.address = Bytes(page_server().url("/form"));
  e.method = Bytes(std::string_view("POST"));
  e.request_body = Bytes(kBody);
  e.follow_redirects = Bytes(std::string_view(kTrueText));
  http_transfer(e, stop);
  return e.address.size();
}

std::size_t fetch_big() {
  Text address(big_server().url("/big"));
  return http_fetch(address).size();
}

std::size_t plain_big() { return plain_curl(big_server().url("/big"), nullptr).size(); }

// Seconds per request, one entry per round, by wall clock and by the CPU time
// of the whole process (this thread, the worker and the local server alike):
// on a shared machine the second is not swayed by other processes.
struct Samples {
  std::vector<double> a;
  std::vector<double> b;
  std::vector<double> a_cpu;
  std::vector<double> b_cpu;
};

struct Took {
  double wall = 0;
  double cpu = 0;
};

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Took time_of(const Side& side, int requests, std::size_t expected) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = process_cpu_seconds();
  for (int i = 0; i < requests; ++i) {
    if (side() != expected) {
      std::fprintf(stderr, "a request came back with the wrong body\n");
      std::exit(1);
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count() / requests, (process_cpu_seconds() - cpu_start) / requests};
}

// `pairs` rounds of A B B A, each letter a batch of `batch` requests; one
// sample per side and round.
Samples interleaved(const Side& a, const Side& b, int pairs, int batch, std::size_t expected) {
  for (int i = 0; i < batch; ++i) {
    a();
    b();
  }
  Samples s;
  for (int round = 0; round < pairs; ++round) {
    const Took a1 = time_of(a, batch, expected);
    const Took b1 = time_of(b, batch, expected);
    const Took b2 = time_of(b, batch, expected);
    const Took a2 = time_of(a, batch, expected);
    s.a.push_back((a1.wall + a2.wall) / 2);
    s.b.push_back((b1.wall + b2.wall) / 2);
    s.a_cpu.push_back((a1.cpu + a2.cpu) / 2);
    s.b_cpu.push_back((b1.cpu + b2.cpu) / 2);
  }
  return s;
}

// The wall-clock ratio, the CPU-time ratio and the medians behind them.
// `inverse`: the figure is b over a (a throughput).
void report(const std::string& what, const Samples& s, const char* goal, double unit,
            const char* unit_name, bool inverse = false) {
  const auto& x = inverse ? s.b : s.a;
  const auto& y = inverse ? s.a : s.b;
  const auto& x_cpu = inverse ? s.b_cpu : s.a_cpu;
  const auto& y_cpu = inverse ? s.a_cpu : s.b_cpu;
  bench::print_ratio((what + ", wall").c_str(), x, y, goal);
  bench::print_ratio((what + ", CPU").c_str(), x_cpu, y_cpu, goal);
  std::printf("    per request: %.1f %s vs %.1f %s wall clock, %.1f %s vs %.1f %s CPU (medians)\n",
              bench::median(s.a) * unit, unit_name, bench::median(s.b) * unit, unit_name,
              bench::median(s.a_cpu) * unit, unit_name, bench::median(s.b_cpu) * unit, unit_name);
}

// Peak resident memory of one 48 MiB fetch in a fresh child process, less what
// the child held before it.
double peak_memory_ratio() {
  const std::string url = big_server().url("/big");
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    Text address(url);
    const Bytes body = http_fetch(address);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double grown = static_cast<double>(after.ru_maxrss - before.ru_maxrss) * 1024.0;
    const double ratio = body.size() == kBigBody ? grown / static_cast<double>(kBigBody) : -1;
    (void)!write(pipe_fd[1], &ratio, sizeof ratio);
    _exit(0);
  }
  double ratio = 0;
  (void)!read(pipe_fd[0], &ratio, sizeof ratio);
  waitpid(child, nullptr, 0);
  close(pipe_fd[0]);
  close(pipe_fd[1]);
  return ratio;
}

void run(EventPump* qt_pump) {
  ensure_curl_initialised();
  const double memory = peak_memory_ratio();
  constexpr int kPairs = 25;
  constexpr int kBatch = 20;  // 25 rounds of 2 batches of 20: 1000 requests a side
  constexpr double kMicro = 1e6;

  std::printf("Figures (median of per-round ratios; spread: their lowest and highest):\n");
  const Samples posts = interleaved(fetch_post, plain_post, kPairs, kBatch, 1024);
  report("POST: http_fetch / plain libcurl", posts, "<= 1.2", kMicro, "us");
  if (qt_pump != nullptr) {
    install_event_pump(qt_pump);
    const Samples qt = interleaved(fetch_post, plain_post, kPairs, kBatch, 1024);
    install_event_pump(nullptr);
    report("POST, Qt event pump (as the program): http_fetch / plain", qt, "<= 1.2", kMicro, "us");
  }
  const Samples thread = interleaved(fetch_post, transfer_post, kPairs, kBatch, 1024);
  report("POST: http_fetch / its transfer on this thread", thread, "(the thread and wait)", kMicro,
         "us");

  // 48 MiB: both sides reserve from the announced length. The figure is a
  // throughput ratio, ours over plain: time(plain) / time(ours).
  const Samples big = interleaved(fetch_big, plain_big, 5, 1, kBigBody);
  report("48 MiB: throughput of http_fetch / plain libcurl", big, ">= 0.70", 1e3, "ms", true);
  if (qt_pump != nullptr) {
    install_event_pump(qt_pump);
    const Samples qt_big = interleaved(fetch_big, plain_big, 5, 1, kBigBody);
    install_event_pump(nullptr);
    report("48 MiB: throughput with the Qt event pump / plain", qt_big, ">= 0.70", 1e3, "ms", true);
  }
  std::printf("  %-66s %6.2f   goal: <= 2.5\n", "48 MiB body: peak memory / body size", memory);
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  // Both sides share one libcurl and one cookie store: http_fetch takes the
  // transfer linked in here rather than loading the module.
  velmora::use_http_port(velmora::curl_port());
#ifdef VELMORA_BENCH_WITH_QT
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  velmora::QtEventPump pump;
  velmora::run(&pump);
#else
  (void)argc;
  (void)argv;
  velmora::run(nullptr);
#endif
  return 0;
}
