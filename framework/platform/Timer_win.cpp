/*
 * Ticks through WM_TIMER messages to a message-only window, one per timer. CreateTimer starts a
 * WinTimer, the window keeps a pointer to it, and WndProc reads that pointer and calls Tick. The
 * timers share one window class, counted under a mutex: the first user registers it and the last
 * one unregisters it. The creating thread must run a message loop, or nothing ticks.
 */
#include "framework/platform/Timer.h"

#include "framework/platform/Platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace iplug::platform {

namespace {

constexpr UINT_PTR kTimerId = kTimerEventId;
// Asks the timer window to destroy itself on its own thread.
constexpr UINT kDestroyMessage = WM_APP + 0x71;

HINSTANCE Module() { return static_cast<HINSTANCE>(ThisModule()); }

} // namespace

const wchar_t* TimerWindowClassName()
{
  static const std::wstring name = [] {
    const char* load = ModuleLoadName();
    return std::wstring(kTimerWindowClassPrefix) + std::wstring(load, load + std::strlen(load));
  }();
  return name.c_str();
}

namespace {

// The window class lives while timers exist, so the module can unload cleanly.
std::mutex gClassMutex;
int gClassUsers = 0;

class WinTimer;

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

class WinTimer final : public Timer
{
public:
  WinTimer(std::function<void()> onTick) : mOnTick(std::move(onTick)) {}

  // On false the object may be half set up; the destructor undoes what mWnd and mClassHeld show as
  // done.
  bool Start(int intervalMs)
  {
    if (!AddClassUser())
      return false;
    mClassHeld = true;
    mThread = GetCurrentThreadId();
    mWnd = CreateWindowExW(0, TimerWindowClassName(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Module(), nullptr);
    if (!mWnd)
      return false;
    SetWindowLongPtrW(mWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Windows has a shortest interval, USER_TIMER_MINIMUM (10 ms), so 0, 5 or a negative value
    // becomes 10. The property then holds the interval really used.
    const UINT ms = static_cast<UINT>(std::clamp(intervalMs, static_cast<int>(USER_TIMER_MINIMUM), 0x7fffffff));
    SetPropW(mWnd, kTimerIntervalProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(ms)));
    return SetTimer(mWnd, kTimerId, ms, nullptr) != 0;
  }

  ~WinTimer() override
  {
    if (mWnd && GetCurrentThreadId() != mThread)
    {
      // DestroyWindow refuses another thread's window: the window goes on its own
      // thread, and the class with it. If that thread is gone, so is its window.
      SetWindowLongPtrW(mWnd, GWLP_USERDATA, 0);
      // Once the message is posted, DestroyOnOwnThread gives up this timer's share of the class.
      // Returning here keeps the count from dropping twice.
      if (PostMessageW(mWnd, kDestroyMessage, 0, 0))
        return;
      mWnd = nullptr;
    }
    if (mWnd)
    {
      KillTimer(mWnd, kTimerId);
      RemovePropW(mWnd, kTimerIntervalProperty);
      SetWindowLongPtrW(mWnd, GWLP_USERDATA, 0);
      DestroyWindow(mWnd);
    }
    if (mClassHeld)
      DropClassUser();
  }

  void Tick()
  {
    if (mOnTick)
      mOnTick();
  }

private:
  static bool AddClassUser()
  {
    std::lock_guard<std::mutex> lock(gClassMutex);
    if (gClassUsers == 0)
    {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &WndProc;
      wc.hInstance = Module();
      wc.lpszClassName = TimerWindowClassName();
      if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    }
    ++gClassUsers;
    return true;
  }

  static void DropClassUser()
  {
    std::lock_guard<std::mutex> lock(gClassMutex);
    // Windows refuses to unregister a class that still has windows, so callers destroy theirs
    // before they drop their share.
    if (--gClassUsers == 0)
      UnregisterClassW(TimerWindowClassName(), Module());
  }

public:
  // On the window's own thread (kDestroyMessage).
  static void DestroyOnOwnThread(HWND hwnd)
  {
    KillTimer(hwnd, kTimerId);
    RemovePropW(hwnd, kTimerIntervalProperty);
    DestroyWindow(hwnd);
    DropClassUser();
  }

private:
  std::function<void()> mOnTick;
  HWND mWnd = nullptr;
  DWORD mThread = 0;
  bool mClassHeld = false;
};

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
  if (msg == kDestroyMessage)
  {
    WinTimer::DestroyOnOwnThread(hwnd);
    return 0;
  }
  if (msg == WM_TIMER && wp == kTimerId)
  {
    // The pointer is 0 once the destructor has cleared it; a tick still queued then does nothing.
    if (auto* t = reinterpret_cast<WinTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      t->Tick();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace

std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick, int intervalMs)
{
  if (!onTick)
    return nullptr;
  auto t = std::make_unique<WinTimer>(std::move(onTick));
  if (!t->Start(intervalMs))
    return nullptr;
  return t;
}

} // namespace iplug::platform
