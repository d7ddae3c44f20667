// The platform layer's environment, local data folder, timer and page opener.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/platform/OpenUrl.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Timer.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#endif

namespace {

using iplug::platform::GetEnv;

TEST(PlatformEnv, UnsetEmptyAndUtf8Values)
{
  const char* name = "ULVANTO_PLATFORM_TEST_VALUE";
  ::unsetenv(name);
  EXPECT_FALSE(GetEnv(name).has_value());
  ::setenv(name, "", 1);
  ASSERT_TRUE(GetEnv(name).has_value());
  EXPECT_EQ(*GetEnv(name), "");
  // Two-, three- and four-byte characters; on Windows through UTF-16.
  const std::string text = "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x8E\xB9 off";
  ::setenv(name, text.c_str(), 1);
  EXPECT_EQ(GetEnv(name), text);
  const std::string longText(5000, 'v');
  ::setenv(name, longText.c_str(), 1);
  EXPECT_EQ(GetEnv(name), longText);
  ::unsetenv(name);
  EXPECT_FALSE(GetEnv(name).has_value());
  EXPECT_FALSE(GetEnv("").has_value());
}

TEST(PlatformFolders, LocalAppDataIsAbsolute)
{
  const std::string folder = iplug::platform::UserLocalAppDataFolder();
  ASSERT_FALSE(folder.empty());
  const std::filesystem::path p(std::u8string(folder.begin(), folder.end()));
  EXPECT_TRUE(p.is_absolute()) << folder;
#if defined(_WIN32)
  EXPECT_NE(folder.back(), '\\');
#endif
}

// The pause rule's clock: monotonic, in nanoseconds, within a few milliseconds of the
// fine clock over a wait.
TEST(PlatformClock, CoarseClockFollowsTheSteadyClock)
{
  using namespace std::chrono;
  const int64_t c0 = iplug::platform::CoarseMonotonicNs();
  const auto s0 = steady_clock::now();
  int64_t last = c0;
  while (steady_clock::now() - s0 < milliseconds(60))
  {
    const int64_t c = iplug::platform::CoarseMonotonicNs();
    ASSERT_GE(c, last);
    last = c;
  }
  const double coarseMs = static_cast<double>(last - c0) / 1e6;
  const double fineMs = duration<double, std::milli>(steady_clock::now() - s0).count();
  EXPECT_NEAR(coarseMs, fineMs, 20.0);
}

TEST(PlatformOpenUrl, OnlyWebAddressesAreOpened)
{
  for (const char* url : {static_cast<const char*>(nullptr), "", "file:///etc/passwd", "ftp://host/x",
                          "javascript:alert(1)", "https://host/\n-x", "HTTPS://host/", "mailto:a@b"})
  {
    SCOPED_TRACE(url ? url : "(null)");
    EXPECT_FALSE(iplug::platform::OpenURL(url));
  }
}

#if defined(_WIN32)
// The idle timer ticks from this thread's message loop and stops when destroyed.
TEST(PlatformTimer, TicksFromTheMessageLoopUntilDestroyed)
{
  int ticks = 0;
  auto timer = iplug::platform::CreateTimer([&] { ++ticks; }, 20);
  ASSERT_TRUE(timer);
  EXPECT_EQ(ticks, 0) << "nothing before the loop runs";
  // Bounded wait for three ticks (the pump is the test's; no duration is checked).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ticks < 3 && std::chrono::steady_clock::now() < giveUp)
  {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&m);
  }
  EXPECT_GE(ticks, 3);
  timer.reset();
  const int stopped = ticks;
  Sleep(60);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&m);
  EXPECT_EQ(ticks, stopped);
  EXPECT_FALSE(iplug::platform::CreateTimer({}, 20));
}

// A timer made on the thread that initialises and destroyed on another (terminate
// there) leaves no window behind: it goes on its own thread, at its next messages.
TEST(PlatformTimer, DestroyedOnAnotherThreadItsWindowGoesOnItsOwn)
{
  auto count = [] {
    int n = 0;
    for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, iplug::platform::TimerWindowClassName(), nullptr));)
      if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId())
        ++n;
    return n;
  };
  const int before = count();
  int ticks = 0;
  auto timer = iplug::platform::CreateTimer([&] { ++ticks; }, 20);
  ASSERT_TRUE(timer);
  EXPECT_EQ(count(), before + 1);
  std::thread([&] { timer.reset(); }).join();
  const int stopped = ticks;
  for (int i = 0; i < 10; ++i)
  {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&m);
  }
  EXPECT_EQ(count(), before);
  EXPECT_EQ(ticks, stopped);
}

// The timer window's class is this module load's own (the build's name and version,
// then the module's address) and goes, with the module's handle, with the last timer.
TEST(PlatformTimer, ItsWindowClassIsThisModuleLoadsAndGoesWithTheLastTimer)
{
  const std::wstring name = iplug::platform::TimerWindowClassName();
  const HINSTANCE module = GetModuleHandleW(nullptr); // the platform layer is linked in
  char address[40] = {};
  std::snprintf(address, sizeof address, "-%p", static_cast<void*>(module));
  const std::wstring suffix(address, address + std::strlen(address));
  EXPECT_EQ(name.rfind(L"IPlugIdleTimerWindow-Ulvanto-", 0), 0u);
  ASSERT_GT(name.size(), suffix.size());
  EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
  EXPECT_TRUE(iplug::platform::IsTimerWindowClass(name.c_str()));
  EXPECT_FALSE(iplug::platform::IsTimerWindowClass(L"IPlugIdleTimerWindow"));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  auto first = iplug::platform::CreateTimer([] {}, 20);
  auto second = iplug::platform::CreateTimer([] {}, 20);
  ASSERT_TRUE(first && second);
  const HWND w = FindWindowExW(HWND_MESSAGE, nullptr, name.c_str(), nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w, GWLP_HINSTANCE)), module);
  EXPECT_TRUE(GetClassInfoExW(module, name.c_str(), &wc));
  first.reset();
  EXPECT_TRUE(GetClassInfoExW(module, name.c_str(), &wc)) << "the class went with a timer still using it";
  second.reset();
  EXPECT_FALSE(GetClassInfoExW(module, name.c_str(), &wc)) << "the class outlived its last timer";
}
#else
TEST(PlatformTimer, LinuxLeavesTheTimerToTheHost)
{
  EXPECT_FALSE(iplug::platform::CreateTimer([] {}, 20));
}
#endif

} // namespace
