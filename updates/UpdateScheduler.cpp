/*
 * Calls a supplied tick repeatedly from one worker thread until a stop is requested. Start stores
 * the callbacks and launches Run, which sleeps through a randomised delay, then alternates between
 * checking whether a tick is due and waiting a short slice. Stop and the worker meet through
 * mStopRequested, which mMutex guards.
 */
#include "updates/UpdateScheduler.h"

#include <random>

#include "updates/UpdateCheck.h"

namespace orvessa::updates {
namespace {

int DrawStartJitterMs()
{
  try
  {
    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<int> dist(0, UpdateScheduler::kStartJitterMs);
    return dist(gen);
  }
  catch (...)
  {
    // std::random_device may throw when no entropy source is available, so the clock seeds the
    // generator instead.
    std::mt19937 gen(
      static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> dist(0, UpdateScheduler::kStartJitterMs);
    return dist(gen);
  }
}

} // namespace

UpdateScheduler::UpdateScheduler(Clock clock) : mClock(std::move(clock)) {}

UpdateScheduler::~UpdateScheduler() { Stop(); }

void UpdateScheduler::Start(std::function<void()> tick, std::function<void()> interrupt)
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // A Stop that came first also blocks the start, so a stopped scheduler cannot be revived.
    if (mStarted || mStopRequested)
      return;
    mStarted = true;
  }
  mTick = std::move(tick);
  mInterrupt = std::move(interrupt);
  try
  {
    mThread = std::thread(&UpdateScheduler::Run, this);
  }
  catch (...)
  {
    mTick = nullptr;
    mInterrupt = nullptr;
  }
}

void UpdateScheduler::Start(const std::shared_ptr<UpdateCheck>& check)
{
  if (!check)
    return;
  Start(UpdateCheck::Tick(check), [check] { check->StopRequests(); });
}

void UpdateScheduler::Stop()
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Set under the mutex so a worker between testing the flag and going to sleep cannot miss the
    // notification.
    mStopRequested = true;
  }
  mWakeUp.notify_all();
  if (mInterrupt)
  {
    try
    {
      mInterrupt();
    }
    catch (...)
    {
    }
  }
  if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
    mThread.join();
  // The callbacks are released only once no worker can still be running them.
  if (!mThread.joinable())
  {
    mTick = nullptr;
    mInterrupt = nullptr;
  }
}

std::chrono::steady_clock::time_point UpdateScheduler::Now() const
{
  return mClock.now ? mClock.now() : std::chrono::steady_clock::now();
}

bool UpdateScheduler::WaitForStop(std::chrono::milliseconds d)
{
  std::unique_lock<std::mutex> lock(mMutex);
  if (!mClock.wait)
    return mWakeUp.wait_for(lock, d, [this] { return mStopRequested; });
  if (mStopRequested)
    return true;
  // Stop needs this mutex to set the flag, so it must not be held during a replaced wait.
  lock.unlock();
  mClock.wait(d);
  lock.lock();
  return mStopRequested;
}

void UpdateScheduler::Run()
{
  try
  {
    const int jitter = DrawStartJitterMs();
    if (WaitForStop(std::chrono::milliseconds(kStartDelayMs + jitter)))
      return;
    bool ticked = false;
    std::chrono::steady_clock::time_point lastEnd{};
    for (;;)
    {
      // Checked about every 5 s, so a tick due at 600 s may start near 605 s.
      if (!ticked || Now() - lastEnd >= std::chrono::seconds(kTickIntervalSeconds))
      {
        try
        {
          if (mTick)
            mTick();
        }
        catch (...)
        {
          // A failed tick counts as a tick; the next one comes in due time.
        }
        ticked = true;
        lastEnd = Now();
      }
      if (WaitForStop(std::chrono::milliseconds(kWaitSliceMs)))
        return;
    }
  }
  catch (...)
  {
    // Nothing may leave the thread: the host would be terminated.
  }
}

} // namespace orvessa::updates
