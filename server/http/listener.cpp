#include "server/http/listener.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/http/access_log.h"
#include "server/http/request_target.h"
#include "server/http/response_head.h"

namespace velmora::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
// Each connection stays on its own loop: the loop's executor type, not a
// type-erased one, spares a copy of the executor at every operation.
using Executor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using Stream = beast::basic_stream<tcp, Executor>;
using reuse_port = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

class Session;

// The threads of one kind of worker, and how many answers wait for them.
struct WorkerPool {
  explicit WorkerPool(unsigned threads) : pool(threads) {}
  asio::thread_pool pool;
  std::atomic<std::size_t> waiting{0};
};

// Answers waiting for one kind of worker beyond which a request that needs
// that worker is told 503 at once instead of joining the queue.
constexpr std::size_t kMostWaitingForWorkers = 2048;

struct Shared {
  const Routes* routes = nullptr;
  // Null: the answers of that kind are made on their loop.
  WorkerPool* store_workers = nullptr;
  WorkerPool* drawing_workers = nullptr;
  const ListenerSettings* settings = nullptr;
  std::size_t max_connections = 0;
  std::atomic<std::size_t> open_connections{0};
  std::atomic<bool> stopping{false};
  // Connections open from each client address (by limit_key), proxies aside.
  std::mutex per_client_mutex;
  std::unordered_map<std::string, std::size_t> per_client;
  // A loop ended by an exception: the service stops and says so.
  std::atomic<bool> failed{false};

  // Counts a connection of the peer; false when the peer has its most open.
  bool open_for(const std::string& key) {
    std::lock_guard lock(per_client_mutex);
    std::size_t& count = per_client[key];
    if (count >= settings->max_connections_per_client) {
      if (count == 0) per_client.erase(key);
      return false;
    }
    ++count;
    return true;
  }
  void closed_for(const std::string& key) {
    std::lock_guard lock(per_client_mutex);
    const auto found = per_client.find(key);
    if (found != per_client.end() && --found->second == 0) per_client.erase(found);
  }
};

// The answer to a request whose worker is too busy or too slow.
Response busy_response() {
  Response response = message_response(503);
  response.set("Retry-After", "1");
  return response;
}

// A handler that throws is answered 500 for its request alone: the handlers
// keep no state of their own that a throw could leave half-made.
Response failure_answer(const Request& request, const char* what) {
  const std::string_view route = route_name(route_of(request.target));
  std::fprintf(stderr, "velmora-server: answering a %.*s request failed: %s\n",
               static_cast<int>(route.size()), route.data(), what);
  return message_response(500);
}

std::optional<Response> answer_at_once(const Routes& routes, const Request& request) {
  try {
    return routes.respond_at_once(request);
  } catch (const std::exception& error) {
    return failure_answer(request, error.what());
  }
}

Response answer(const Routes& routes, const Request& request) {
  try {
    return routes.respond(request);
  } catch (const std::exception& error) {
    return failure_answer(request, error.what());
  }
}

// One event loop: its context, its acceptor, its log, and the sessions it runs
// (touched only on its own thread).
struct Loop {
  asio::io_context context{BOOST_ASIO_CONCURRENCY_HINT_UNSAFE_IO};
  std::optional<tcp::acceptor> acceptor;
  AccessLog log{context};
  std::list<std::weak_ptr<Session>> sessions;
  asio::steady_timer accept_timer{context};
  std::size_t accept_pauses = 0;  // since the last connection accepted
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  // The peer's address and, unless it is a trusted proxy, the key its
  // connections are counted by (already counted by the caller).
  Session(Socket socket, Shared& shared, AccessLog& log, std::string peer, std::string counted_as)
      : stream_(std::move(socket)),
        patience_(stream_.get_executor()),
        shared_(shared),
        log_(log),
        peer_(std::move(peer)),
        counted_as_(std::move(counted_as)),
        client_(peer_) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    shared_.open_connections.fetch_sub(1);
    if (!counted_as_.empty()) shared_.closed_for(counted_as_);
  }

  void start() { wait_for_request(); }

  // Called on the loop's thread when the service stops: an idle connection is
  // closed now; a busy one closes after its answer.
  void stop() {
    if (idle_) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
      stream_.cancel();
    }
  }

 private:
  void wait_for_request() {
    if (shared_.stopping.load()) return close();
    if (buffer_.size() > 0) return read_request();
    idle_ = true;
    stream_.expires_after(kIdleTimeout);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->idle_ = false;
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->read_request();
                            });
  }

  void read_request() {
    idle_ = false;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser_->body_limit(kMaxBodyBytes);
    stream_.expires_after(shared_.settings->request_timeout);
    started_ = std::chrono::steady_clock::now();
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (ec == http::error::header_limit) return answer_error(431);
    if (ec == http::error::body_limit) return answer_error(413);
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
        ec == asio::error::eof) {
      return close();
    }
    if (ec) return answer_error(400);
    handle();
  }

  void handle() {
    const auto& req = parser_->get();
    const bool head = req.method() == http::verb::head;
    // HTTP/1.1 names its host once; HTTP/1.0 at most once.
    const std::size_t hosts = req.count(http::field::host);
    if (hosts > 1 || (hosts == 0 && req.version() >= 11)) return answer_error(400);
    const ClientAddress client =
        client_address(peer_, req["X-Forwarded-For"], shared_.settings->trusted_proxies);
    client_ = client.address;
    Request request;
    request.method = req.method_string();
    request.target = req.target();
    request.content_type = req[http::field::content_type];
    request.if_none_match = req[http::field::if_none_match];
    request.body = req.body();
    request.client = client_;
    request.via_proxy = client.via_proxy;
    const bool keep_alive = req.keep_alive() && !shared_.stopping.load();
    const unsigned version = req.version();
    const Routes& routes = *shared_.routes;
    std::optional<Response> at_once = answer_at_once(routes, request);
    if (at_once) {
      return send(std::move(*at_once), version, keep_alive, head, req.method_string(),
                  req.target());
    }
    const RouteRow& row = route_row(split_target(request.target).path);
    WorkerPool* workers = row.worker == Worker::kDrawing ? shared_.drawing_workers
                          : row.worker == Worker::kStore ? shared_.store_workers
                                                         : nullptr;
    if (workers == nullptr) {
      return send(answer(routes, request), version, keep_alive, head, req.method_string(),
                  req.target());
    }
    if (workers->waiting.fetch_add(1) >= kMostWaitingForWorkers) {
      workers->waiting.fetch_sub(1);
      return send(busy_response(), version, keep_alive, head, req.method_string(), req.target());
    }
    // Made on a worker, then sent from this connection's loop; the guard keeps
    // the loop running until then. The request's views stay valid: the parser
    // is kept until the answer is sent, and after a 503 for waiting too long
    // the connection reads nothing more.
    answered_ = false;
    if (row.patience.count() > 0) {
      patience_.expires_after(row.patience);
      patience_.async_wait([self = shared_from_this(), version, head, request,
                            row = &row](beast::error_code ec) {
        if (ec || self->answered_) return;
        self->answered_ = true;
        const auto& asked = self->parser_->get();
        Response answer = row->impatient == nullptr
                              ? busy_response()
                              : (self->shared_.routes->*row->impatient)(
                                    request, split_target(request.target).query);
        self->send(std::move(answer), version, false, head, asked.method_string(), asked.target());
      });
    }
    asio::post(workers->pool, [self = shared_from_this(), request, version, keep_alive, head,
                               workers, guard = asio::make_work_guard(stream_.get_executor())] {
      Response made = answer(*self->shared_.routes, request);
      workers->waiting.fetch_sub(1);
      asio::post(guard.get_executor(),
                 [self, answer = std::move(made), version, keep_alive, head]() mutable {
                   if (self->answered_) return;  // told 503 already
                   self->answered_ = true;
                   self->patience_.cancel();
                   const auto& asked = self->parser_->get();
                   self->send(std::move(answer), version, keep_alive, head, asked.method_string(),
                              asked.target());
                 });
    });
  }

  // A request that could not be read: a page for the status, then close.
  void answer_error(unsigned status) {
    started_ = std::chrono::steady_clock::now();
    send(message_response(static_cast<int>(status)), 11, false, false, "-", "-");
  }

  void send(Response answer, unsigned version, bool keep_alive, bool head, std::string_view method,
            std::string_view target) {
    // The head written as text, the body moved as it is: two buffers, one
    // write, no field container and no serializer walking a view of pieces.
    const std::size_t length = answer.body.size();
    head_.clear();
    append_response_head(head_, answer, version, keep_alive, length);
    if (head) {
      body_.clear();
    } else {
      body_ = std::move(answer.body);
    }
    const auto took = std::chrono::steady_clock::now() - started_;
    const Route route = route_of(target);
    log_.add(client_, method, target, route_name(route), static_cast<unsigned>(answer.status),
             head ? 0 : length, took);
    if (shared_.settings->metrics != nullptr) {
      shared_.settings->metrics->observe(route, answer.status, took);
    }
    stream_.expires_after(shared_.settings->request_timeout);
    const std::array<asio::const_buffer, 2> pieces{asio::buffer(head_), asio::buffer(body_)};
    asio::async_write(stream_, pieces,
                      [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                        if (ec || !keep_alive) return self->close();
                        self->wait_for_request();
                      });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.socket().close(ignored);
  }

  Stream stream_;
  asio::basic_waitable_timer<std::chrono::steady_clock,
                             asio::wait_traits<std::chrono::steady_clock>, Executor>
      patience_;
  bool answered_ = true;  // false while a worker makes the answer
  Shared& shared_;
  AccessLog& log_;
  const std::string peer_;        // the connection's other end
  const std::string counted_as_;  // its key in Shared::per_client; empty: not counted
  std::string client_;            // who the latest request came from
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string head_;  // the answer being sent: its head and its body
  std::string body_;
  std::chrono::steady_clock::time_point started_;
  bool idle_ = true;
};

// Accept errors that mean this process has no room for another connection
// now: descriptors or buffers run out. Accepting pauses instead of spinning.
bool out_of_room(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_memory || ec.value() == ENFILE;
}

constexpr auto kAcceptPause = std::chrono::milliseconds(100);

void accept_next(Loop& loop, Shared& shared);

void accepted(Loop& loop, Shared& shared, Socket socket) {
  beast::error_code ec;
  const auto endpoint = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  std::string peer = canonical_address(endpoint.address().to_string()).value_or("-");
  std::string key;
  if (!shared.settings->trusted_proxies.trusts(peer)) {
    key = limit_key(peer);
    if (!shared.open_for(key)) return;  // its most connections are open: closed at once
  }
  if (shared.open_connections.fetch_add(1) >= shared.max_connections) {
    shared.open_connections.fetch_sub(1);
    if (!key.empty()) shared.closed_for(key);
    return;
  }
  auto session =
      std::make_shared<Session>(std::move(socket), shared, loop.log, std::move(peer), key);
  std::erase_if(loop.sessions, [](const auto& weak) { return weak.expired(); });
  loop.sessions.push_back(session);
  session->start();
}

void accept_next(Loop& loop, Shared& shared) {
  loop.acceptor->async_accept(loop.context, [&loop, &shared](beast::error_code ec, Socket socket) {
    if (ec == asio::error::operation_aborted || !loop.acceptor->is_open()) return;
    if (out_of_room(ec)) {
      // Said once until a connection is accepted again, then paused a moment.
      if (loop.accept_pauses++ == 0) {
        std::fprintf(stderr,
                     "velmora-server: accepting paused: %s (%zu connections open); trying again "
                     "every %lld ms\n",
                     ec.message().c_str(), shared.open_connections.load(),
                     static_cast<long long>(kAcceptPause.count()));
      }
      loop.accept_timer.expires_after(kAcceptPause);
      loop.accept_timer.async_wait([&loop, &shared](beast::error_code waited) {
        if (!waited && loop.acceptor->is_open()) accept_next(loop, shared);
      });
      return;
    }
    if (ec) {
      std::fprintf(stderr, "velmora-server: accepting a connection failed: %s\n",
                   ec.message().c_str());
    } else {
      if (loop.accept_pauses > 0) {
        std::fprintf(stderr, "velmora-server: accepting again after %zu pauses\n",
                     loop.accept_pauses);
        loop.accept_pauses = 0;
      }
      accepted(loop, shared, std::move(socket));
    }
    accept_next(loop, shared);
  });
}

}  // namespace

struct Listener::State {
  explicit State(ListenerSettings s) : settings(std::move(s)), shared{} {
    shared.max_connections = settings.max_connections;
  }
  ListenerSettings settings;
  Shared shared;
  std::vector<std::unique_ptr<Loop>> loops;
  // SIGINT and SIGTERM are caught from bind() on: the service names its port
  // after binding, and a stop sent at once must not find the signals'
  // default action (the end of the process) still in place.
  asio::io_context signals_context;
  std::optional<asio::signal_set> signals;
};

Listener::Listener(ListenerSettings settings)
    : state_(std::make_unique<State>(std::move(settings))) {}

Listener::~Listener() = default;

std::uint16_t Listener::bind() {
  if (!state_->signals) state_->signals.emplace(state_->signals_context, SIGINT, SIGTERM);
  const unsigned count = std::max(1U, state_->settings.threads);
  tcp::endpoint endpoint(asio::ip::make_address(state_->settings.address), state_->settings.port);
  if (endpoint.port() != 0) {
    // The loops share the port among themselves (SO_REUSEPORT), and so could
    // another process of the same user: a second instance would take half of
    // the clients. A socket without that option cannot bind a port anyone
    // holds, so it tells first.
    asio::io_context probe_context;
    tcp::acceptor probe(probe_context);
    beast::error_code ec;
    probe.open(endpoint.protocol(), ec);
    if (!ec) probe.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) probe.bind(endpoint, ec);
    if (ec == asio::error::address_in_use) {
      throw std::runtime_error(state_->settings.address + " port " +
                               std::to_string(endpoint.port()) +
                               " is in use by another program (another velmora-server?)");
    }
  }
  for (unsigned i = 0; i < count; ++i) {
    auto loop = std::make_unique<Loop>();
    loop->acceptor.emplace(loop->context);
    loop->acceptor->open(endpoint.protocol());
    loop->acceptor->set_option(asio::socket_base::reuse_address(true));
    loop->acceptor->set_option(reuse_port(true));
    loop->acceptor->bind(endpoint);
    loop->acceptor->listen(asio::socket_base::max_listen_connections);
    // The first acceptor may have been given a free port: the others share it.
    endpoint = loop->acceptor->local_endpoint();
    state_->loops.push_back(std::move(loop));
  }
  return endpoint.port();
}

bool Listener::serve_until_signalled(const Routes& routes) {
  State& state = *state_;
  state.shared.routes = &routes;
  state.shared.settings = &state.settings;
  std::optional<WorkerPool> store_workers;
  if (state.settings.store_workers > 0) {
    store_workers.emplace(state.settings.store_workers);
    state.shared.store_workers = &*store_workers;
  }
  std::optional<WorkerPool> drawing_workers;
  if (state.settings.drawing_workers > 0) {
    drawing_workers.emplace(state.settings.drawing_workers);
    state.shared.drawing_workers = &*drawing_workers;
  }
  std::mutex mutex;
  std::condition_variable all_ended;
  std::size_t running = state.loops.size();
  std::vector<std::thread> threads;
  for (auto& loop : state.loops) {
    accept_next(*loop, state.shared);
    threads.emplace_back([&, context = &loop->context] {
      try {
        context->run();
      } catch (const std::exception& error) {
        // The loop's state is unknown now: the whole service stops.
        std::fprintf(stderr, "velmora-server: an event loop failed: %s\n", error.what());
        state.shared.failed.store(true);
        ::raise(SIGTERM);
      }
      std::lock_guard lock(mutex);
      --running;
      all_ended.notify_all();
    });
  }

  if (!state.signals) state.signals.emplace(state.signals_context, SIGINT, SIGTERM);
  state.signals->async_wait([](beast::error_code, int) {});
  state.signals_context.run();

  state.shared.stopping.store(true);
  for (auto& loop : state.loops) {
    asio::post(loop->context, [loop = loop.get()] {
      beast::error_code ignored;
      loop->acceptor->close(ignored);
      for (auto& weak : loop->sessions) {
        if (auto session = weak.lock()) session->stop();
      }
    });
  }
  {
    std::unique_lock lock(mutex);
    all_ended.wait_for(lock, kShutdownGrace, [&] { return running == 0; });
  }
  for (auto& loop : state.loops) loop->context.stop();
  for (auto& thread : threads) thread.join();
  if (store_workers) store_workers->pool.join();
  if (drawing_workers) drawing_workers->pool.join();
  state.loops.clear();
  return !state.shared.failed.load();
}

}  // namespace velmora::server
