// A throw-away PostgreSQL cluster for tests: initdb and pg_ctl in a private
// folder made under $TMPDIR (or /tmp), listening only on a Unix socket in that
// folder, stopped and removed at the end, also when the test process aborts.
// Run as the postgres user, who owns the folder, when the tests run as root.
#pragma once

#include <string>

namespace velmora::testing {

class PostgresCluster {
 public:
  // Creates and starts the cluster; ok() tells whether that worked, and
  // error() why not.
  PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;
  ~PostgresCluster();

  bool ok() const { return running_; }
  const std::string& error() const { return error_; }

  // A new, empty database and its postgresql:// address.
  std::string create_database(const std::string& name);

  // Runs SQL in a database; true when it succeeded.
  bool execute(const std::string& database, const std::string& sql);

  // The address of a database made by create_database.
  std::string address(const std::string& database) const;

  // Stops (fast: open connections are cut) and starts the server again.
  bool stop();
  bool start();

 private:
  // Runs a command as the cluster's owner; true when it exits with 0.
  bool run(const std::string& command) const;
  void watch_for_our_end();

  std::string folder_;
  std::string bin_;
  std::string as_owner_;  // prefix that runs a command as the owner
  int watch_pipe_ = -1;   // write end of the pipe the watcher waits on
  bool running_ = false;
  std::string error_;
};

// The process's cluster, started on first use and stopped at exit.
PostgresCluster& shared_postgres();

}  // namespace velmora::testing
