#pragma once
// A repeating timer on the calling thread (the UI thread): Timer_linux.cpp and
// Timer_win.cpp implement it side by side.
#include <functional>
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
// window of class kTimerWindowClass, whose property kTimerIntervalProperty holds
// the interval in ms. A host that simulates time (tools/host) ticks it by
// sending that message.
inline constexpr wchar_t kTimerWindowClass[] = L"IPlugIdleTimerWindow";
inline constexpr wchar_t kTimerIntervalProperty[] = L"IPlugTimerIntervalMs";
inline constexpr unsigned kTimerEventId = 1;
#endif

} // namespace iplug::platform
