#pragma once
// Starts a private Xvfb for a test binary and points DISPLAY at it.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace test {

class XvfbServer
{
public:
  // True when an X server with GLX is reachable through DISPLAY; why says otherwise.
  // The screen is given as WIDTHxHEIGHTxDEPTH.
  bool Start(std::string& why, const std::string& screen = "2048x1536x24")
  {
    if (access("/usr/bin/Xvfb", X_OK) != 0)
    {
      why = "Xvfb is not installed (apt-get install xvfb)";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0)
    {
      why = "no pipe";
      return false;
    }
    // -displayfd: Xvfb picks a free display and writes its number once it is ready.
    std::string fdArg = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fdArg.c_str(), "-screen",  "0",
                          screen.c_str(), "-nolisten",  "tcp",         "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&mPid, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0)
    {
      close(fds[0]);
      mPid = -1;
      why = "Xvfb could not be started";
      return false;
    }
    std::string display;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
      display += c;
    close(fds[0]);
    if (display.empty())
    {
      why = "Xvfb did not report a display";
      return false;
    }
    display = ":" + display;
    setenv("DISPLAY", display.c_str(), 1);
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
    {
      why = "cannot connect to Xvfb on " + display;
      return false;
    }
    int op = 0, ev = 0, err = 0;
    const bool glx = XQueryExtension(d, "GLX", &op, &ev, &err);
    XCloseDisplay(d);
    if (!glx)
    {
      why = "Xvfb has no GLX";
      return false;
    }
    return true;
  }

  ~XvfbServer()
  {
    if (mPid > 0)
    {
      kill(mPid, SIGTERM);
      int status = 0;
      waitpid(mPid, &status, 0);
    }
  }

private:
  pid_t mPid = -1;
};

} // namespace test
