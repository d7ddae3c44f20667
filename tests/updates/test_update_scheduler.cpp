// The scheduler with a fake clock whose waits return at once (and are held
// when the test has seen enough), and once with the real clock for Stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "updates/UpdateScheduler.h"

namespace {

using orvessa::updates::UpdateScheduler;
using std::chrono::milliseconds;
using std::chrono::seconds;
using TimePoint = std::chrono::steady_clock::time_point;

// Time moves only by the scheduler's own waits and by what a tick adds.
struct FakeTime
{
  std::mutex m;
  std::condition_variable cv;
  TimePoint now = TimePoint{} + std::chrono::hours(1000);
  std::vector<milliseconds> waits;
  std::vector<TimePoint> tickStarts;
  size_t holdAfterTicks = 3;
  bool released = false;

  UpdateScheduler::Clock Clock()
  {
    return {[this] {
              std::lock_guard<std::mutex> lock(m);
              return now;
            },
            [this](milliseconds d) {
              std::unique_lock<std::mutex> lock(m);
              waits.push_back(d);
              now += d;
              cv.notify_all();
              if (tickStarts.size() >= holdAfterTicks)
                cv.wait_for(lock, seconds(10), [this] { return released; });
            }};
  }
  // A tick that takes `length` of fake time.
  void Tick(seconds length)
  {
    std::lock_guard<std::mutex> lock(m);
    tickStarts.push_back(now);
    now += length;
    cv.notify_all();
  }
  bool AwaitTicks(size_t n)
  {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, seconds(10), [&] { return tickStarts.size() >= n && waits.size() > 1; });
  }
  void Release()
  {
    std::lock_guard<std::mutex> lock(m);
    released = true;
    cv.notify_all();
  }
};

TEST(UpdateScheduler, StartDelayThenOneTickEveryIntervalAfterTheTickEnds)
{
  FakeTime t;
  const TimePoint start = t.now;
  {
    UpdateScheduler s(t.Clock());
    s.Start([&] { t.Tick(seconds(30)); }, [&] { t.Release(); });
    ASSERT_TRUE(t.AwaitTicks(3));
    s.Stop();
  }
  std::lock_guard<std::mutex> lock(t.m);
  ASSERT_EQ(t.tickStarts.size(), 3u) << "no tick after Stop";
  // The first wait is the start delay, 4 s plus 0..6 s, with the real constants.
  EXPECT_GE(t.waits[0], milliseconds(4000));
  EXPECT_LE(t.waits[0], milliseconds(10000));
  EXPECT_EQ(t.tickStarts[0], start + t.waits[0]);
  for (size_t i = 1; i < t.waits.size(); ++i)
    EXPECT_EQ(t.waits[i], milliseconds(5000));
  // Each later tick starts 600 s after the previous one ended (30 s after it began).
  EXPECT_EQ(t.tickStarts[1] - t.tickStarts[0], seconds(630));
  EXPECT_EQ(t.tickStarts[2] - t.tickStarts[1], seconds(630));
}

TEST(UpdateScheduler, AThrowingTickNeitherEscapesNorEndsTheThread)
{
  FakeTime t;
  int calls = 0;
  {
    UpdateScheduler s(t.Clock());
    s.Start(
      [&] {
        t.Tick(seconds(0));
        ++calls;
        if (calls == 1)
          throw std::runtime_error("feed");
        if (calls == 2)
          throw 42;
      },
      [&] { t.Release(); });
    ASSERT_TRUE(t.AwaitTicks(3));
  } // the destructor stops
  std::lock_guard<std::mutex> lock(t.m);
  EXPECT_EQ(calls, 3);
  // A failed tick counts as a tick: the next still waits the interval.
  EXPECT_EQ(t.tickStarts[1] - t.tickStarts[0], seconds(600));
}

TEST(UpdateScheduler, StopCutsARunningTickShortThroughTheInterrupt)
{
  FakeTime t;
  t.holdAfterTicks = 1;
  std::mutex m;
  std::condition_variable cv;
  bool interrupted = false;
  std::atomic<int> ticks{0};
  UpdateScheduler s(t.Clock());
  s.Start(
    [&] {
      t.Tick(seconds(0));
      ++ticks;
      std::unique_lock<std::mutex> lock(m);
      cv.wait_for(lock, seconds(10), [&] { return interrupted; });
    },
    [&] {
      {
        std::lock_guard<std::mutex> lock(m);
        interrupted = true;
      }
      cv.notify_all();
      t.Release();
    });
  {
    std::unique_lock<std::mutex> lock(t.m);
    ASSERT_TRUE(t.cv.wait_for(lock, seconds(10), [&] { return !t.tickStarts.empty(); }));
  }
  const auto t0 = std::chrono::steady_clock::now();
  s.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, seconds(5));
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(ticks.load(), 1);
}

TEST(UpdateScheduler, StopDuringTheRealStartDelayReturnsAtOnceWithoutATick)
{
  std::atomic<int> ticks{0};
  UpdateScheduler s;
  s.Start([&] { ++ticks; });
  std::this_thread::sleep_for(milliseconds(200));
  const auto t0 = std::chrono::steady_clock::now();
  s.Stop();
  // The delay is at least 4 s; Stop must not wait it out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, seconds(3));
  EXPECT_EQ(ticks.load(), 0);
  s.Stop();
  s.Start([&] { ++ticks; }); // a stopped scheduler stays stopped
  s.Stop();
  EXPECT_EQ(ticks.load(), 0);

  UpdateScheduler never;
  never.Stop();
  never.Stop();
}

} // namespace
