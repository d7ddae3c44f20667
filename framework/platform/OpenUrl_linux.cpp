#include "framework/platform/OpenUrl.h"

#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

extern char** environ;

namespace iplug::platform {

namespace {

// Openers started before; reaped once they have exited (UI thread only).
std::vector<pid_t>& Openers()
{
  static std::vector<pid_t> pids;
  return pids;
}

void ReapOpeners()
{
  auto& pids = Openers();
  std::erase_if(pids, [](pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) != 0;
  });
}

} // namespace

bool OpenURL(const char* url)
{
  if (!IsWebAddress(url))
    return false;
  ReapOpeners();
  std::string arg(url);
  char prog[] = "xdg-open";
  char* argv[] = {prog, arg.data(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", 0, 0);
  const int rc = posix_spawnp(&pid, prog, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return false;
  // Not waited for: the opener may run as long as the browser does.
  Openers().push_back(pid);
  return true;
}

} // namespace iplug::platform
