// Opening a web page: only http(s) addresses, handed to the opener as one
// argument without a shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "FakeDelegate.h"
#include "framework/graphics/IGraphicsRecording.h"

using namespace iplug;

namespace {

class OpenUrlTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // One folder per process: ctest runs the cases side by side.
    dir = std::string(ULVANTO_BINARY_DIR) + "/open_url_test_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    out = dir + "/args.txt";
    unlink(out.c_str());
    // A stand-in opener that records its arguments.
    const std::string opener = dir + "/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << out << ".part\" && mv \"" << out
                          << ".part\" \"" << out << "\"\n";
    chmod(opener.c_str(), 0755);
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
  }
  void TearDown() override
  {
    setenv("PATH", savedPath.c_str(), 1);
    unlink(out.c_str());
    unlink((dir + "/xdg-open").c_str());
    rmdir(dir.c_str());
  }

  std::string Recorded()
  {
    for (int i = 0; i < 500 && access(out.c_str(), F_OK) != 0; ++i)
      usleep(10000);
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir, out, savedPath;
  test::FakeDelegate dlg;
  IGraphicsRecording g{dlg, 880, 382};
};

TEST_F(OpenUrlTest, RefusesWhatIsNotAWebAddress)
{
  for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "-h", "https", "ftp://x.invalid/",
                          "https://x.invalid/\nrm -rf /"})
    EXPECT_FALSE(g.OpenURL(url)) << url;
  EXPECT_FALSE(g.OpenURL(nullptr));
  usleep(50000);
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

TEST_F(OpenUrlTest, PassesTheAddressAsOneArgumentUnexpanded)
{
  const std::string url = "https://ulvanto.invalid/update?v=0.5.4&x=$(touch pwned);'a b'";
  ASSERT_TRUE(g.OpenURL(url.c_str()));
  EXPECT_EQ(Recorded(), "1\n" + url + "\n");
  EXPECT_NE(access("pwned", F_OK), 0); // in the opener's working folder, had a shell run it
}

// The opener gets none of the host's descriptors beyond 0-2, and nothing of it is
// left for the host to reap.
TEST_F(OpenUrlTest, OpenerInheritsNoDescriptorAndIsReaped)
{
  const int fd = open("/dev/null", O_RDONLY); // without close-on-exec
  ASSERT_GT(fd, 2);
  std::ofstream(dir + "/xdg-open") << "#!/bin/sh\nif [ -e /proc/$$/fd/" << fd
                                   << " ]; then r=open; else r=closed; fi\nprintf '%s\\n' \"$r\" > \"" << out
                                   << ".part\" && mv \"" << out << ".part\" \"" << out << "\"\n";
  ASSERT_TRUE(g.OpenURL("https://ulvanto.invalid/"));
  EXPECT_EQ(Recorded(), "closed\n");
  close(fd);
  int status = 0;
  errno = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

} // namespace
