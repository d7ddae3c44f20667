#pragma once
// What the editor's controls read from the plug-in, as function objects the
// layout binds into them. Each holds the plug-in, which outlives every editor;
// they read atomic values on the UI thread.
#include <optional>
#include <utility>

class Ulvanto;

namespace orvessa::controls {

// True Peak is on (it holds the Hi-Quality pill).
struct IsTruePeakOn
{
  const Ulvanto& plug;
  bool operator()() const;
};

// The level-match gain in dB for the current settings: the negated predicted
// loudness change, at most +12.
struct GetLevelMatchGainDb
{
  const Ulvanto& plug;
  float operator()() const;
};

// The glue stage's side lift of a band (0 low, 1 mid, 2 high) at the current
// Amount; 0 while Width is off.
struct GetSideLiftDb
{
  const Ulvanto& plug;
  double operator()(int band) const;
};

// The channel count the processing saw last (1 or 2).
struct GetChannelCount
{
  const Ulvanto& plug;
  int operator()() const;
};

namespace limiter_panel {

// The input level window (1 dB level, 3 dB level at most 0) in which the glue
// stage's mid band works by 1 to 3 dB at the current Amount; none when the 1 dB
// level is missing or at or above 0 dBFS.
struct GetInputTargetBand
{
  const Ulvanto& plug;
  std::optional<std::pair<float, float>> operator()() const;
};

// The limiter's ceiling in dB.
struct GetCeilingDb
{
  const Ulvanto& plug;
  float operator()() const;
};

} // namespace limiter_panel
} // namespace orvessa::controls
