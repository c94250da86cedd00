// The real velmora-server, run as a child process on 127.0.0.1 with a port
// taken at run time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

class ServiceProcess {
 public:
  // Starts the binary with --port 0 and the arguments, and waits for the line
  // that names its port. port() is 0 when it did not start.
  explicit ServiceProcess(const std::vector<std::string>& arguments);
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  ~ServiceProcess();

  std::uint16_t port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Sends SIGTERM and waits; gives the exit status (-1 when killed by a signal).
  int stop();

  // Kills the process with SIGKILL, as a crash would, and waits for it.
  void kill_hard();

  // True while the process has not ended.
  bool running();

  // What the service wrote to standard output up to its end (after stop()).
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  std::string log_path_;
  std::uint16_t port_ = 0;
  std::string output_;
};

}  // namespace velmora::testing
