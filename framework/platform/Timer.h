#pragma once
// A repeating timer on the calling thread (the UI thread): Timer_linux.cpp and
// Timer_win.cpp implement it side by side.
#include <cwchar>
#include <functional>
#include <iterator>
#include <memory>

namespace iplug::platform {

class Timer
{
public:
  virtual ~Timer() = default;
};

// Calls onTick on the creating thread about every intervalMs milliseconds, from
// that thread's message loop, until the timer is destroyed (on the same thread).
// Null where the platform has no timer of its own (Linux: the host's run loop
// drives the plug-in there) or when it cannot be created.
std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick, int intervalMs);

#if defined(_WIN32)
// On Windows a timer is the WM_TIMER (event kTimerEventId) of a message-only
// window whose property kTimerIntervalProperty holds the interval in ms. Its class
// is registered per module load: kTimerWindowClassPrefix, then the build's name and
// version and the module's address, so two builds in one process, or a reload of
// the module, never share a class whose window procedure points into another
// image. A host that simulates time (tools/host) finds the windows by the prefix
// and ticks them by sending that message.
inline constexpr wchar_t kTimerWindowClassPrefix[] = L"IPlugIdleTimerWindow-";
inline constexpr wchar_t kTimerIntervalProperty[] = L"IPlugTimerIntervalMs";
inline constexpr unsigned kTimerEventId = 1;
// This module load's timer window class.
const wchar_t* TimerWindowClassName();
// Whether a class name is a timer window class of any build or module.
inline bool IsTimerWindowClass(const wchar_t* className)
{
  return className && std::wcsncmp(className, kTimerWindowClassPrefix, std::size(kTimerWindowClassPrefix) - 1) == 0;
}
#endif

} // namespace iplug::platform
