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

} // namespace iplug::platform
