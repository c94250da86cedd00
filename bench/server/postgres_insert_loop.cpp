// The floor for shortening with PostgreSQL: the store's own prepared INSERT in
// a bare loop through libpq, one commit per row (as the service commits one
// link per request), with the server's default durability (synchronous
// commit), from CONNECTIONS connections at once. Prints rows per second.
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "server/store/codes.h"
#include "server/store/postgres_store.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: velmora_postgres_insert_bench CONNINFO SECONDS CONNECTIONS\n");
    return 2;
  }
  const std::string conninfo = argv[1];
  const double seconds = std::atof(argv[2]);
  const int connections = std::atoi(argv[3]);
  // The schema, made exactly as the service makes it.
  velmora::server::open_postgres_store(conninfo, 1).reset();
  std::atomic<long> rows{0};
  std::atomic<bool> failed{false};
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&, t] {
      PGconn* connection = PQconnectdb(conninfo.c_str());
      PGresult* prepared = PQprepare(connection, "insert_link",
                                     "INSERT INTO velmora_links(code, long_link) VALUES($1, $2) "
                                     "ON CONFLICT DO NOTHING RETURNING code",
                                     2, nullptr);
      if (PQresultStatus(prepared) != PGRES_COMMAND_OK) failed = true;
      PQclear(prepared);
      long mine = 0;
      while (!failed && std::chrono::steady_clock::now() < end) {
        const std::string code = velmora::server::draw_code();
        const std::string link =
            "http://127.0.0.1:1/qingrenjie/1314.asp?lx=%41&cl=%42&n=" + std::to_string(t) + "-" +
            std::to_string(mine) + "-" + code;
        const char* values[] = {code.c_str(), link.c_str()};
        const int lengths[] = {static_cast<int>(code.size()), static_cast<int>(link.size())};
        const int formats[] = {1, 1};
        PGresult* result =
            PQexecPrepared(connection, "insert_link", 2, values, lengths, formats, 0);
        if (PQresultStatus(result) == PGRES_TUPLES_OK) ++mine;
        PQclear(result);
      }
      rows += mine;
      PQfinish(connection);
    });
  }
  for (auto& thread : threads) thread.join();
  if (failed) {
    std::fprintf(stderr, "preparing the INSERT failed\n");
    return 1;
  }
  std::printf("%.1f\n", static_cast<double>(rows.load()) / seconds);
  return 0;
}
