// Release and peak hold of the meters on a clock stepped by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/controls/MeterBallistics.h"

using namespace orvessa::controls;

namespace {

// Runs MeterBallistics::Step through tables of timed inputs, with no control or graphics involved.
// The elapsed time is not passed in: each row moves the fake clock, and Step works out the
// difference from the time stored in the state. Rows of a case share one state, so each starts
// from the result of the row before.
int64_t gNowNs = 0;
int64_t FakeNow() { return gNowNs; }

class Ballistics : public ::testing::Test
{
protected:
  void SetUp() override
  {
    gNowNs = 1'000'000'000;
    SetSteadyClock(&FakeNow);
  }
  void TearDown() override { SetSteadyClock(nullptr); }
  static void Advance(double seconds) { gNowNs += static_cast<int64_t>(seconds * 1e9); }
};

TEST_F(Ballistics, FallHoldAndClock)
{
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Step
  {
    double dt;
    float in;
    float wantValue;
    float wantPeak;
    bool moved;
  };
  struct Case
  {
    const char* what;
    float release, floor, start;
    std::vector<Step> steps;
  };
  // The peak is held through exactly 1.5 s and then jumps to the current value instead of gliding.
  // In the hold case the steps add up to 1.49 s with the peak still at -6, and 0.02 s later it is
  // -36.2. Invalid input cannot raise the meter: even plus infinity reads as the floor. In the
  // last case a change of 0.005 dB is stored in the value but is too small to report as movement,
  // and the peak stays.
  const Case cases[] = {
    {"level meter falls at 20 dB/s to the floor",
     20.f,
     -60.f,
     0.f,
     {{0.5, -60.f, -10.f, 0.f, true},
      {1.0, -60.f, -30.f, 0.f, true},
      {1.0, -60.f, -50.f, -50.f, true},
      {1.0, -60.f, -60.f, -60.f, true},
      {1.0, -60.f, -60.f, -60.f, false}}},
    {"reduction meter falls at 30 dB/s to 0", 30.f, 0.f, 6.f, {{0.1, 0.f, 3.f, 6.f, true}, {0.2, 0.f, 0.f, 6.f, true}}},
    {"hold 1.5 s, then the peak follows",
     20.f,
     -60.f,
     -6.f,
     {{0.5, -60.f, -16.f, -6.f, true},
      {0.5, -60.f, -26.f, -6.f, true},
      {0.49, -60.f, -35.8f, -6.f, true},
      {0.02, -60.f, -36.2f, -36.2f, true},
      {0.1, -60.f, -38.2f, -38.2f, true}}},
    {"a rise restarts the hold",
     20.f,
     -60.f,
     -6.f,
     {{1.0, -60.f, -26.f, -6.f, true},
      {0.2, -3.f, -3.f, -3.f, true},
      {1.0, -60.f, -23.f, -3.f, true},
      {0.4, -60.f, -31.f, -3.f, true},
      {0.2, -60.f, -35.f, -35.f, true}}},
    {"a gap of seconds counts 1 s, a backwards clock 0 s",
     20.f,
     -60.f,
     0.f,
     {{5.0, -60.f, -20.f, 0.f, true}, {-3.0, -60.f, -20.f, 0.f, false}}},
    {"NaN and infinities read as the floor",
     20.f,
     -60.f,
     -20.f,
     {{0.0, std::nanf(""), -20.f, -20.f, false}, {0.0, inf, -20.f, -20.f, false}, {0.5, -inf, -30.f, -20.f, true}}},
    {"steady input stops moving",
     20.f,
     -60.f,
     -60.f,
     {{0.02, -12.f, -12.f, -12.f, true}, {0.02, -12.f, -12.f, -12.f, false}, {0.02, -12.005f, -12.005f, -12.f, false}}},
  };
  for (const auto& c : cases)
  {
    // Value and peak start level, and the state is stamped with the present fake time, so the
    // first row's dt is the whole time its step sees.
    MeterBallistics m{c.start, c.start, 0.f, SteadyNowNs()};
    int i = 0;
    for (const auto& s : c.steps)
    {
      Advance(s.dt);
      // Updates the state in place. The result says whether the change is worth a redraw.
      const bool moved = MeterBallistics::Step(m, s.in, c.release, c.floor);
      EXPECT_NEAR(m.valueDb, s.wantValue, 1e-3) << c.what << " step " << i;
      EXPECT_NEAR(m.peakDb, s.wantPeak, 1e-3) << c.what << " step " << i;
      EXPECT_EQ(moved, s.moved) << c.what << " step " << i;
      ++i;
    }
  }
}

} // namespace
