// Runs one test of this test program again, alone, in a process of its own.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velmora::testing {

// Set in the child's environment.
inline constexpr const char* kChildVariable = "VELMORA_TEST_CHILD";

inline bool in_child() { return std::getenv(kChildVariable) != nullptr; }

// Runs `prefix` (a command and its arguments, or nothing) followed by this
// program with only `test` selected; gives the exit status, or -1.
inline int run_alone(const std::string& test, std::vector<std::string> prefix = {}) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  std::vector<std::string> args = std::move(prefix);
  args.emplace_back(self);
  args.push_back("--gtest_filter=" + test);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings{std::string(kChildVariable) + "=1"};
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace velmora::testing
