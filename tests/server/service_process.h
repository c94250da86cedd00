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
  // that names its port. port() is 0 when it did not start. The process works
  // in a private folder of its own under $TMPDIR (or /tmp), which holds its
  // outputs and a core, should it dump one; the folder is removed at the end.
  explicit ServiceProcess(const std::vector<std::string>& arguments);
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  ~ServiceProcess();

  std::uint16_t port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Sends SIGTERM and waits; gives the exit status (-1 when ended by a signal).
  int stop();

  // Kills the process with SIGKILL, as a crash would, and waits for it.
  void kill_hard();

  // True while the process has not ended.
  bool running();

  // What the service wrote to standard output up to its end (after stop()).
  const std::string& output() const { return output_; }

  // How the process ended, in words ("exited with 0", "ended by signal
  // SIGSEGV (Segmentation fault), core dumped"); empty while it runs. Any end
  // but exit 0 (or the SIGKILL of kill_hard) is also told on standard error,
  // with a backtrace of its core when one can be had and the service's own
  // standard output and error.
  const std::string& ending() const { return ending_; }

 private:
  // Records how the process ended; sent is the signal sent to end it (0: none).
  void ended(int status, int sent);

  pid_t pid_ = -1;
  std::string folder_;
  std::uint16_t port_ = 0;
  std::string output_;
  std::string ending_;
};

}  // namespace velmora::testing
