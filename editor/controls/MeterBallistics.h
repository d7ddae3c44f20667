#pragma once
// Release and peak hold of the editor's meters, stepped on the steady clock at
// each idle tick. The clock can be replaced (tests step it by hand).
#include <cstdint>

namespace orvessa::controls {

// Steady-clock time in nanoseconds.
int64_t SteadyNowNs();
// Replaces the clock SteadyNowNs reads; null puts the system's steady clock back.
void SetSteadyClock(int64_t (*nowNs)());

// Seconds from `lastNs` to now, clamped to 0..1 (a pause counts at most one second,
// a clock that seems to run backwards none); `lastNs` becomes now.
float AdvanceSeconds(int64_t& lastNs);

struct MeterBallistics
{
  float valueDb = 0.f;     // displayed level (or reduction) in dB
  float peakDb = 0.f;      // held peak in dB
  float holdSeconds = 0.f; // since the peak was last raised
  int64_t lastNs = SteadyNowNs();

  // Rises at once, falls at `releaseDbPerSecond`, never below `floorDb`; the
  // peak holds 1.5 s, then follows the value. True when the value or the peak
  // moved by more than 0.01 dB. A non-finite input reads as the floor.
  static bool Step(MeterBallistics& m, float inputDb, float releaseDbPerSecond, float floorDb);
};

} // namespace orvessa::controls
