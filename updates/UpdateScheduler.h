#pragma once
// Runs the update tick on a thread of its own: once 4 to 10 s after Start, then
// whenever 600 s have passed since the previous tick ended. Every wait is on a
// condition variable, so Stop ends it at once; a tick that is running is
// allowed to finish (its interrupt hook lets the owner cut it short). Nothing a
// tick throws leaves the thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvessa::updates {

class UpdateCheck;

class UpdateScheduler
{
public:
  static constexpr int kStartDelayMs = 4000;
  // The random part of the start delay: a whole number of ms from 0 to this.
  static constexpr int kStartJitterMs = 6000;
  static constexpr int kTickIntervalSeconds = 600;
  static constexpr int kWaitSliceMs = 5000;

  // Where the worker reads the time and how it waits; empty members use the
  // steady clock and the condition-variable wait. A replaced wait must return by
  // itself (the stop request is looked at when it returns): tests pair it with
  // an interrupt hook that releases it.
  struct Clock
  {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> wait;
  };

  UpdateScheduler() = default;
  explicit UpdateScheduler(Clock clock);
  ~UpdateScheduler(); // Stop

  UpdateScheduler(const UpdateScheduler&) = delete;
  UpdateScheduler& operator=(const UpdateScheduler&) = delete;

  // Starts the worker with tick. interrupt, when given, is called by Stop after
  // the stop request is set and before the join, to cut a running tick short.
  // Only the first call does anything; a failure to start a thread leaves the
  // scheduler idle.
  void Start(std::function<void()> tick, std::function<void()> interrupt = {});
  // The plug-in's form: the tick is UpdateCheck::Tick(check), the interrupt
  // check->StopRequests() (aborts a feed request in progress).
  void Start(const std::shared_ptr<UpdateCheck>& check);

  // Ends any wait at once, runs no further tick, joins the worker and releases
  // the tick. A second call, or one without Start, does nothing more. Never from
  // inside the tick.
  void Stop();

private:
  void Run();
  std::chrono::steady_clock::time_point Now() const;
  // Waits up to d; true when a stop was requested.
  bool WaitForStop(std::chrono::milliseconds d);

  Clock mClock;
  std::function<void()> mTick;
  std::function<void()> mInterrupt;
  std::mutex mMutex;
  std::condition_variable mWakeUp;
  bool mStopRequested = false;
  bool mStarted = false;
  std::thread mThread;
};

} // namespace orvessa::updates
