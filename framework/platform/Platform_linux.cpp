/*
 * Answers from the process environment, the password database and the kernel's clock. The data
 * folder is looked up through GetEnv first, and an empty or relative variable counts as absent.
 */
#include "framework/platform/Platform.h"

#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

namespace iplug::platform {

std::optional<std::string> GetEnv(const char* name)
{
  const char* v = std::getenv(name);
  if (!v)
    return std::nullopt;
  return std::string(v);
}

std::string UserLocalAppDataFolder()
{
  if (auto xdg = GetEnv("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
    return *xdg;
  std::string home;
  if (auto h = GetEnv("HOME"); h && !h->empty() && (*h)[0] == '/')
    home = *h;
  else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    home = pw->pw_dir;
  if (home.empty())
    return {};
  // Trailing slashes go, so "/home/a/" gives "/home/a/.local/share"; a lone "/" stays for the test
  // below.
  while (home.size() > 1 && home.back() == '/')
    home.pop_back();
  return home == "/" ? std::string("/.local/share") : home + "/.local/share";
}

int64_t CoarseMonotonicNs()
{
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace iplug::platform
