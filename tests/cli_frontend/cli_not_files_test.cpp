// Pipes, sockets and devices in a searched tree are no files DOS could read:
// never opened, but named after the run, and the exit status stays what the
// files give (a home directory with a socket does not fail its daily check).
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "../virus_search/eicar_test_file.h"
#include "cli_process.h"

namespace {

class CliNotFiles : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    std::filesystem::create_directory_symlink(tree, devices() + "/d:");
    writeFile(tree + "/TOOL.COM", "tool");
    ASSERT_EQ(mkfifo((tree + "/PIPE.COM").c_str(), 0600), 0);
    // A socket bound to a name in the tree, as a program's control socket is.
    socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = tree + "/SOCKET.COM";
    ASSERT_LT(name.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override {
    if (socketFd >= 0) close(socketFd);
    CliFixture::TearDown();
  }
  int socketFd = -1;
};

TEST_F(CliNotFiles, ArePassedOverNamedAndLeaveTheExitStatus) {
  const std::string real = std::filesystem::canonical(tree).string();
  const CliRun clean = cli({"search", "D:\\"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.out, "");
  EXPECT_NE(
      clean.err.find(
          "2 entries are no files DOS can read (pipes, sockets, devices, links, partitions of other file systems) "
          "and were not searched:"),
      std::string::npos)
      << clean.err;
  EXPECT_NE(clean.err.find("  " + real + "/PIPE.COM"), std::string::npos) << clean.err;
  EXPECT_NE(clean.err.find("  " + real + "/SOCKET.COM"), std::string::npos) << clean.err;
  EXPECT_NE(clean.err.find("\n  left out, not a file     2\n"), std::string::npos) << clean.err;  // the summary
  // Only where a mask would have searched them.
  EXPECT_EQ(cli({"search", "--no-summary", "--masks", "*.EXE", "D:\\"}).err, "");
  // An update records the files and names the rest; a finding gives 1.
  const CliRun update = cli({"update", "D:\\"});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_NE(update.err.find("1 file recorded"), std::string::npos) << update.err;
  writeFile(tree + "/EICAR.COM", eicarTestFile());
  EXPECT_EQ(cli({"search", "D:\\"}).status, 1);
}

}  // namespace
