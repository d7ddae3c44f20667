#pragma once
// Inter-sample peak estimation: three 32-tap fractional-delay filters that
// interpolate a quarter, a half and three quarters of the way between two
// samples (four-times oversampling of one interval per frame), plus a parabola
// through every local extremum. Used by the limiter (dsp/Limiter.h).
#include <cstdint>

constexpr int kTruePeakTaps = 32;
constexpr int kTruePeakFilters = 3;
// The interval a detection belongs to starts this many samples before the newest.
constexpr int kTruePeakLag = 16;

// The last 32 samples of one channel, stored twice so that the window is
// always contiguous: samples[position + 1 .. position + 32], oldest first.
struct TruePeakHistory
{
  float samples[2 * kTruePeakTaps] = {};
  int32_t position = 0;

  void Push(float x)
  {
    position = position + 1 == kTruePeakTaps ? 0 : position + 1;
    samples[position] = x;
    samples[position + kTruePeakTaps] = x;
  }
  // 32 samples at once, oldest first: the same window as pushing them one by one.
  void Fill(const float* oldestFirst)
  {
    for (int t = 0; t < kTruePeakTaps; ++t)
      samples[t] = samples[t + kTruePeakTaps] = oldestFirst[t];
    position = kTruePeakTaps - 1;
  }
  const float* Window() const { return samples + position + 1; }
  void Clear()
  {
    for (float& s : samples)
      s = 0.f;
    position = 0;
  }
};

// Least-squares fractional-delay filter for signals band-limited to 7/8 of
// Nyquist, interpolating the point a/4 (a = 1, 2, 3) of an interval after the
// sample 16 steps back from the newest. taps[t] multiplies x[n - 31 + t]; the
// taps are normalised to a sum of 1. Returns the sum before normalising.
double DesignTruePeakFilter(int a, float (&taps)[kTruePeakTaps]);

// Raises m to the largest magnitude over one interval: |c|, the three
// interpolated points y and the parabola vertex at each local extremum of
// last, c, y[0..2], e, where last is the previous interval's three-quarter
// point (then set to y[2]) and e the sample after c.
float TruePeakInterval(float& last, float c, const float (&y)[kTruePeakFilters], float e, float m);
