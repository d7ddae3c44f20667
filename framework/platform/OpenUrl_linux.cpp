#include "framework/platform/OpenUrl.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace iplug::platform {

namespace {

// The opener's full path from PATH, found before forking (the child may only make
// async-signal-safe calls); empty when there is none.
std::string FindOnPath(const char* prog)
{
  const char* path = std::getenv("PATH");
  const std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();)
  {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string_view dir = dirs.substr(start, end - start);
    std::string candidate;
    candidate.append(dir.empty() ? std::string_view(".") : dir).append("/").append(prog);
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

// Every descriptor above 2 is closed: the host's audio devices, sockets and lock files
// stay the host's.
void CloseInheritedDescriptors(int maxFd)
{
#if defined(SYS_close_range)
  if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
    return;
#endif
  for (int fd = 3; fd < maxFd; ++fd)
    close(fd);
}

} // namespace

bool OpenURL(const char* url)
{
  if (!IsWebAddress(url))
    return false;
  const std::string prog = FindOnPath("xdg-open");
  if (prog.empty())
    return false;
  std::string arg(url);
  char* argv[] = {const_cast<char*>(prog.c_str()), arg.data(), nullptr};
  rlimit lim{};
  const int maxFd = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < 65536
                      ? static_cast<int>(lim.rlim_cur)
                      : 65536;

  // Two forks: the middle process exits at once and is reaped here, the opener is
  // adopted by init and reaped there, however long the browser runs. No shell.
  const pid_t middle = fork();
  if (middle < 0)
    return false;
  if (middle == 0)
  {
    const pid_t opener = fork();
    if (opener == 0)
    {
      const int devNull = open("/dev/null", O_RDONLY);
      if (devNull >= 0 && devNull != STDIN_FILENO)
        dup2(devNull, STDIN_FILENO);
      CloseInheritedDescriptors(maxFd);
      execve(argv[0], argv, environ);
      _exit(127);
    }
    _exit(opener > 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR)
  {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace iplug::platform
