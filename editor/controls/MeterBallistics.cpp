/*
 * Gives meters an instant rise, a linear fall and a held peak, timed by a replaceable clock. Step
 * takes the elapsed time from AdvanceSeconds, which also moves the stored timestamp on, so each
 * meter needs its own state.
 */
#include "editor/controls/MeterBallistics.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace orvessa::controls {

namespace {

int64_t SystemSteadyNowNs()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

std::atomic<int64_t (*)()> gClock{&SystemSteadyNowNs};

} // namespace

int64_t SteadyNowNs() { return gClock.load(std::memory_order_relaxed)(); }

void SetSteadyClock(int64_t (*nowNs)()) { gClock.store(nowNs ? nowNs : &SystemSteadyNowNs, std::memory_order_relaxed); }

float AdvanceSeconds(int64_t& lastNs)
{
  const int64_t now = SteadyNowNs();
  const float dt = static_cast<float>(now - lastNs) / 1e9f;
  lastNs = now;
  return std::clamp(dt, 0.f, 1.f);
}

bool MeterBallistics::Step(MeterBallistics& m, float inputDb, float releaseDbPerSecond, float floorDb)
{
  const float dt = AdvanceSeconds(m.lastNs);
  const float target = std::isfinite(inputDb) ? inputDb : floorDb;
  m.holdSeconds += dt;
  const float value = std::max({floorDb, m.valueDb - dt * releaseDbPerSecond, target});
  float peak = m.peakDb;
  // Equality counts too, so a steady level keeps restarting the hold. Once 1.5 s have passed,
  // holdSeconds is not reset by the branch below, and the peak keeps following while the value
  // falls.
  if (value >= m.peakDb)
  {
    m.holdSeconds = 0.f;
    peak = value;
  }
  else if (m.holdSeconds > 1.5f)
    peak = value;
  const bool moved = std::fabs(value - m.valueDb) > 0.01f || std::fabs(peak - m.peakDb) > 0.01f;
  m.valueDb = value;
  m.peakDb = peak;
  return moved;
}

} // namespace orvessa::controls
