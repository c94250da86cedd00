// libcurl reads proxy settings from the environment; the transfer never lets
// it: the proxy is the caller's alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/http/fetch.h"
#include "support/scripted_server.h"

namespace velmora {
namespace {

using testing::ScriptedServer;

const std::string kOk = testing::http_response("200 OK", "", "fine");

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ProxyEnvironment, NothingOfTheEnvironmentDecidesTheProxy) {
  const ScopedEnv upper("NO_PROXY", "*");
  const ScopedEnv lower("no_proxy", "*");
  ScriptedServer proxy({kOk});
  Text address("http://origin.invalid:8123/q");
  FetchOptions o;
  o.proxy = Text(proxy.host());
  EXPECT_EQ(http_fetch(address, o), Bytes(std::string_view("fine")));
  ASSERT_EQ(proxy.request_count(), 1U);
  EXPECT_TRUE(proxy.requests()[0].starts_with("GET http://origin.invalid:8123/q HTTP/1.1\r\n"));
}

}  // namespace
}  // namespace velmora
