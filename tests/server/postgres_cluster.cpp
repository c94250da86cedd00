#include "postgres_cluster.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace velmora::testing {
namespace {

std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The last lines of a log, on one line, for an error message (the log itself
// goes with the cluster's folder).
std::string last_lines(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  std::string out;
  for (std::size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i) {
    out += (out.empty() ? "" : " | ") + lines[i];
  }
  return out.empty() ? "(no output)" : out;
}

}  // namespace

PostgresCluster::PostgresCluster() {
  bin_ = VELMORA_POSTGRES_BIN;
  if (!std::filesystem::exists(bin_ + "/initdb")) {
    error_ = "no initdb in " + bin_;
    return;
  }
  // A private folder of the system's temporary folder, not one of the build
  // tree: the build tree may lie under a folder the postgres user cannot enter.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/velmora-pg-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a folder like " + pattern;
    return;
  }
  folder_ = pattern;
  if (::geteuid() == 0) {
    const passwd* owner = ::getpwnam("postgres");
    if (owner == nullptr) {
      error_ = "running as root and there is no postgres user to run the cluster";
      return;
    }
    if (::chown(folder_.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
      error_ = "cannot hand " + folder_ + " to the postgres user";
      return;
    }
    as_owner_ = "runuser -u postgres -- ";
    if (!run("test -w " + shell_quoted(folder_) + " -a -x " + shell_quoted(folder_))) {
      error_ = "the postgres user cannot reach " + folder_ +
               " (is a folder above it closed to others? set TMPDIR to one it can enter)";
      return;
    }
  }
  watch_for_our_end();
  // Durability of the test cluster's own files does not matter (fsync off):
  // nothing here survives an OS crash, and the tests never cause one.
  if (!run(shell_quoted(bin_ + "/initdb") + " -D " + shell_quoted(folder_ + "/data") +
           " -A trust -U postgres -E UTF8 --locale=C --no-sync >" +
           shell_quoted(folder_ + "/initdb.log") + " 2>&1")) {
    error_ = "initdb failed: " + last_lines(folder_ + "/initdb.log");
    return;
  }
  {
    std::ofstream conf(folder_ + "/data/postgresql.conf", std::ios::app);
    conf << "listen_addresses = ''\nunix_socket_directories = '" << folder_
         << "'\nfsync = off\nmax_connections = 200\nshared_buffers = 32MB\n";
  }
  if (!start()) {
    error_ = "pg_ctl start failed: " + last_lines(folder_ + "/server.log");
    return;
  }
}

// A test that aborts (a failed sanitizer check) runs no destructor: a shell
// waits for this process's end, seen as the end of a pipe only it holds, and
// then stops the cluster, if one runs, and removes its folder.
void PostgresCluster::watch_for_our_end() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const std::string script = "read _; " + as_owner_ + shell_quoted(bin_ + "/pg_ctl") + " -D " +
                             shell_quoted(folder_ + "/data") +
                             " -m immediate stop >/dev/null 2>&1; rm -rf " + shell_quoted(folder_);
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    ::dup2(ends[0], STDIN_FILENO);
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[0]);
  if (watcher < 0) {
    ::close(ends[1]);
    return;
  }
  watch_pipe_ = ends[1];
}

PostgresCluster::~PostgresCluster() {
  if (running_) stop();
  // A server that is still up (a start that timed out, a stop that failed)
  // would outlive its folder.
  if (!folder_.empty() && std::filesystem::exists(folder_ + "/data/postmaster.pid")) {
    run(shell_quoted(bin_ + "/pg_ctl") + " -D " + shell_quoted(folder_ + "/data") +
        " -m immediate stop >/dev/null 2>&1");
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  if (watch_pipe_ >= 0) ::close(watch_pipe_);  // the watcher finds nothing left to do
}

bool PostgresCluster::run(const std::string& command) const {
  return std::system((as_owner_ + command).c_str()) == 0;
}

bool PostgresCluster::start() {
  running_ = run(shell_quoted(bin_ + "/pg_ctl") + " -D " + shell_quoted(folder_ + "/data") +
                 " -l " + shell_quoted(folder_ + "/server.log") + " -w -t 30 start >/dev/null");
  return running_;
}

bool PostgresCluster::stop() {
  const bool stopped = run(shell_quoted(bin_ + "/pg_ctl") + " -D " +
                           shell_quoted(folder_ + "/data") + " -m fast -w -t 30 stop >/dev/null");
  if (stopped) running_ = false;
  return stopped;
}

std::string PostgresCluster::address(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + folder_ + "&user=postgres";
}

bool PostgresCluster::execute(const std::string& database, const std::string& sql) {
  return run("env PGOPTIONS='-c client_min_messages=warning' " + shell_quoted(bin_ + "/psql") +
             " -q -h " + shell_quoted(folder_) + " -U postgres -d " + shell_quoted(database) +
             " -v ON_ERROR_STOP=1 -c " + shell_quoted(sql) + " >/dev/null");
}

std::string PostgresCluster::create_database(const std::string& name) {
  if (!execute("postgres", "DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)")) {
    return {};
  }
  if (!execute("postgres", "CREATE DATABASE \"" + name + "\"")) return {};
  return address(name);
}

PostgresCluster& shared_postgres() {
  static const std::unique_ptr<PostgresCluster> cluster = std::make_unique<PostgresCluster>();
  return *cluster;
}

}  // namespace velmora::testing
