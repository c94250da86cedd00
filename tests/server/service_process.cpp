/*
 * Runs the real server binary as a child process for tests and reports how it ended. The
 * constructor makes a private temporary folder and sends the child's standard output and error to
 * files in it. It raises the child's core limit, forks and execs the binary with --port 0, then
 * polls the stdout file until the line naming the port appears or 15 seconds pass. stop, kill_hard
 * and running reap the child with waitpid and pass the status to ended, which clears pid_ and
 * port_, keeps stdout and a description of the end, and prints a report unless the end matched the
 * signal sent.
 */
#include "service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace velmora::testing {
namespace {

// A file that cannot be opened yields an empty string, so a caller polling a file that is not
// written yet simply sees nothing.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Keeps only the final most bytes, with a note of how many were dropped: 10000 bytes with most
// 8192 give a note of 1808 bytes before, then the last 8192.
std::string last_bytes(const std::string& text, std::size_t most) {
  if (text.size() <= most) return text;
  return "[... " + std::to_string(text.size() - most) + " bytes before]\n" +
         text.substr(text.size() - most);
}

// Builds text such as SIGSEGV (Segmentation fault); both glibc calls give null for a number they
// do not know, and the fallbacks then take over.
std::string signal_name(int number) {
  const char* abbreviation = ::sigabbrev_np(number);
  const char* description = ::sigdescr_np(number);
  return (abbreviation != nullptr ? "SIG" + std::string(abbreviation)
                                  : "signal " + std::to_string(number)) +
         " (" + (description != nullptr ? description : "unknown") + ")";
}

// The last case covers statuses that are neither a normal exit nor a termination by signal.
std::string described(int status) {
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "ended by signal " + signal_name(WTERMSIG(status)) +
           (WCOREDUMP(status) ? ", core dumped" : "");
  }
  return "ended with wait status " + std::to_string(status);
}

// Runs a command and gives what it printed (standard output and error).
std::string printed_by(const std::string& command) {
  std::string out;
  // 2>&1 merges the command's error output into the pipe, so both come back in one string; a popen
  // failure still returns text the report can print.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "(could not run: " + command + ")";
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  ::pclose(pipe);
  return out;
}

// The backtrace of every thread from the core the process left in its
// folder, or why there is none.
std::string core_backtrace(const std::string& folder, pid_t pid, int status) {
  // Only a process ended by a signal can have left a core.
  if (!WIFSIGNALED(status)) return "no core: the process exited";
  // The two plain names a core can get in the working folder are tried in turn: core, then
  // core.<pid>.
  std::string core = folder + "/core";
  if (!std::filesystem::exists(core)) {
    core.append(".").append(std::to_string(pid));
  }
  if (!std::filesystem::exists(core)) {
    // The status says a core was written, so its absence here means core_pattern sent it
    // elsewhere; the pattern itself is shown to say where.
    if (WCOREDUMP(status)) {
      return "the core went elsewhere: the kernel's core_pattern is " +
             read_file("/proc/sys/kernel/core_pattern");
    }
#ifdef VELMORA_SANITIZED_BUILD
    return "no core: the sanitizer's runtime turns cores off (its own report of a fault, if it "
           "made one, is in the standard error below)";
#else
    return "no core: " + signal_name(WTERMSIG(status)) +
           " makes none, or the core size limit is 0 (ulimit -c)";
#endif
  }
  // command -v prints nothing when gdb is not on PATH, which gives the empty string.
  const std::string gdb = printed_by("command -v gdb");
  if (gdb.empty()) return "a core was left, but gdb is not installed to read it";
  // timeout 120 bounds gdb so a stuck read cannot hang the test run; -nx skips init files and
  // -batch exits after the commands.
  return printed_by(
      "timeout 120 gdb -nx -batch -ex 'set pagination off' "
      "-ex 'thread apply all bt' '" VELMORA_SERVER_BINARY "' '" +
      core + "'");
}

// A private folder under $TMPDIR (or /tmp).
std::string private_folder() {
  // An empty TMPDIR counts as unset.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") +
                        "/velmora-server-test-XXXXXX";
  // mkdtemp fills the XXXXXX in place and creates the folder; on failure the empty string makes
  // the constructor give up.
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace

ServiceProcess::ServiceProcess(const std::vector<std::string>& arguments) {
  folder_ = private_folder();
  // With no folder, pid_ stays -1 and port_ 0, so stop, kill_hard and running do nothing.
  if (folder_.empty()) {
    std::cerr << "cannot make a folder for velmora-server under $TMPDIR or /tmp\n";
    return;
  }
  // Standard output and error go to files: a pipe that nobody reads would
  // stop the service once its access log filled it.
  const int out_fd = ::open((folder_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int err_fd = ::open((folder_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  // If either file failed to open, no process is started and port_ stays 0.
  if (out_fd < 0 || err_fd < 0) {
    if (out_fd >= 0) ::close(out_fd);
    if (err_fd >= 0) ::close(err_fd);
    return;
  }
  std::vector<std::string> all = {VELMORA_SERVER_BINARY, "--port", "0"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of all, which must stay alive until execv.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Cores as large as the hard limit allows, written in the process's folder
  // when the kernel's core_pattern is a plain file name.
  rlimit cores{};
  ::getrlimit(RLIMIT_CORE, &cores);
  // Raising the soft limit to the hard one needs no privilege; the limit is applied only in the
  // child.
  cores.rlim_cur = cores.rlim_max;
  pid_ = ::fork();
  // In the child: redirect, set the limit, move into the folder so a core with a relative name
  // lands there, then exec; 126 and 127 tell a failed chdir from a failed exec.
  if (pid_ == 0) {
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    ::setrlimit(RLIMIT_CORE, &cores);
    if (::chdir(folder_.c_str()) != 0) std::_Exit(126);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  ::close(out_fd);
  ::close(err_fd);
  // The parent closes its copies whatever fork gave; a failed fork leaves pid_ negative, which the
  // other methods treat as no process.
  if (pid_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  const std::string marker = "listening on http://127.0.0.1:";
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string out = read_file(folder_ + "/stdout");
    const auto at = out.find(marker);
    // Waiting for the newline after the marker ensures the whole port number has been written, not
    // just its first digits; atoi stops at that newline.
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      port_ = static_cast<std::uint16_t>(std::atoi(out.c_str() + at + marker.size()));
      return;
    }
    int status = 0;
    // A child that dies before naming its port is reaped and reported here, so the caller sees
    // port 0 at once instead of after 15 s.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended(status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Past the deadline the child may still run with port_ 0; the destructor still stops it.
  std::cerr << "velmora-server named no port within 15 s\n";
}

ServiceProcess::~ServiceProcess() {
  stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

int ServiceProcess::stop() {
  // After ended has run, pid_ is -1, so a second stop, or the destructor after stop, returns -1
  // without signalling.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ended(status, SIGTERM);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServiceProcess::kill_hard() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ended(status, SIGKILL);
}

bool ServiceProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child lives; reaping it here leaves pid_ -1 for later
  // calls.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  ended(status, 0);
  return false;
}

void ServiceProcess::ended(int status, int sent) {
  const pid_t pid = pid_;
  // after is chosen before port_ is cleared, because port_ 0 there means the port was never named.
  const std::string after = sent != 0    ? "after " + signal_name(sent)
                            : port_ == 0 ? std::string("while starting")
                                         : std::string("on its own");
  pid_ = -1;
  port_ = 0;
  output_ = read_file(folder_ + "/stdout");
  ending_ = described(status);
  const std::string errors = read_file(folder_ + "/stderr");
  // A SIGTERM answered by exit 0, or the SIGKILL that kill_hard sent, is the expected end and gets
  // only the stderr tail; anything else, such as exit 1 after SIGTERM, gets the full report.
  const bool clean = (sent == SIGTERM && WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                     (sent == SIGKILL && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  if (clean) {
    if (!errors.empty()) {
      std::cerr << "-- standard error of velmora-server (pid " << pid << ") --\n"
                << last_bytes(errors, 16384);
    }
    return;
  }
  std::cerr << "velmora-server (pid " << pid << ") " << ending_ << ", " << after << "\n"
            << "-- backtrace --\n"
            << core_backtrace(folder_, pid, status) << "\n"
            << "-- its standard output --\n"
            << last_bytes(output_, 8192) << "-- its standard error --\n"
            << last_bytes(errors, 16384) << "-- end of velmora-server's report --\n";
}

}  // namespace velmora::testing
