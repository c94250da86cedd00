// The floor for the shortening benchmark: the same prepared INSERT that the
// store runs, in a bare loop, with the same durability settings, one commit per
// row (as the service commits one link per request). Prints rows per second.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/store/codes.h"
#include "server/store/sqlite_store.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: velmora_store_bench FILE SECONDS\n");
    return 2;
  }
  const std::string path = argv[1];
  const double seconds = std::atof(argv[2]);
  // Created exactly as the service creates it.
  velmora::server::open_sqlite_store(path).reset();
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
  sqlite3_exec(db, velmora::server::kSqlitePragmas, nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v3(db,
                     "INSERT INTO links(code, long_link, created_at) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(long_link) DO NOTHING",
                     -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr);
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  long rows = 0;
  while (std::chrono::steady_clock::now() < end) {
    const std::string code = velmora::server::draw_code();
    const std::string link =
        "http://127.0.0.1:1/qingrenjie/1314.asp?lx=%41&cl=%42&n=" + std::to_string(rows) + "-" +
        code;
    sqlite3_bind_text(insert, 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, link.data(), static_cast<int>(link.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, 0);
    if (sqlite3_step(insert) == SQLITE_DONE) ++rows;
    sqlite3_reset(insert);
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.0f\n", static_cast<double>(rows) / took);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return 0;
}
