#pragma once
// The chain's small records: crossfades between processed and dry signal, linear gain
// ramps and the output guard's switch.
#include <cmath>

struct Crossfade
{
  double step = 1.0 / 960.0;
  double position = 1.0;
  bool targetOn = true;
  bool wasActive = true;

  inline void Advance() { position = targetOn ? std::fmin(position + step, 1.0) : std::fmax(position - step, 0.0); }
  // Fully on: Advance keeps the position and Mix returns the processed signal.
  bool Settled() const { return targetOn && position >= 1.0; }
  // Mix of processed y and dry x at the current position.
  inline double Mix(double y, double x) const
  {
    if (position >= 1.0)
      return y;
    if (position <= 0.0)
      return x;
    return x + (y - x) * position;
  }
};

struct GainRamp
{
  double current = 1.0;
  double target = 1.0;
  double step = 0.0;
  int remaining = 0;
  int length = 960;

  inline void Advance()
  {
    if (remaining > 0)
    {
      --remaining;
      current = remaining == 0 ? target : current + step;
    }
  }
  // Starts a ramp from the present gain to g over n samples.
  inline void StartTo(double g, int n)
  {
    target = g;
    remaining = n;
    step = (g - current) / n;
  }
  inline void Snap(double g)
  {
    current = target = g;
    remaining = 0;
  }
};

// Silences blocks with bad samples and resets the chain; fixed when the plug-in is made.
struct OutputGuard
{
  bool enabled = true;
};
