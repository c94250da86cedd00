// The tests' PostgreSQL cluster itself: where it cannot run, it says why in
// one line, and leaves nothing behind.
#include "postgres_cluster.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::testing {
namespace {

// Run as root, the cluster runs as the postgres user in a private folder under
// $TMPDIR: a $TMPDIR closed to others is named, not left to fail initdb.
TEST(PostgresCluster, SaysInOneLineWhenThePostgresUserCannotReachItsFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root hands the cluster to another user";
  std::string closed = (std::filesystem::temp_directory_path() / "velmora-closed-XXXXXX").string();
  ASSERT_NE(::mkdtemp(closed.data()), nullptr);  // mode 0700, root's
  const char* tmpdir = std::getenv("TMPDIR");
  const std::optional<std::string> saved =
      tmpdir != nullptr ? std::optional<std::string>(tmpdir) : std::nullopt;
  ::setenv("TMPDIR", closed.c_str(), 1);
  {
    const PostgresCluster cluster;
    EXPECT_FALSE(cluster.ok());
    EXPECT_NE(cluster.error().find("the postgres user cannot reach " + closed + "/velmora-pg-"),
              std::string::npos)
        << cluster.error();
    EXPECT_EQ(cluster.error().find('\n'), std::string::npos) << cluster.error();
  }
  if (saved) {
    ::setenv("TMPDIR", saved->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_TRUE(std::filesystem::is_empty(closed)) << "the cluster's folder is left behind";
  std::filesystem::remove_all(closed);
}

}  // namespace
}  // namespace velmora::testing
