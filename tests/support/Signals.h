#pragma once
// The small signal helpers the DSP and chain tests share: pi, decibels, planar
// signals, sines, seeded noise.
#include <cmath>
#include <random>
#include <vector>

namespace testsupport {

inline constexpr double kPi = 3.14159265358979323846;

inline double Db(double linear) { return 20.0 * std::log10(linear); }

using Signal = std::vector<std::vector<double>>; // [channel][frame]

// `n` samples of amp * sin(2 pi freq t + phase), t counted from sample `start`.
inline std::vector<double> Sine(int n, double freq, double fs, double amp, int start = 0, double phase = 0.0)
{
  std::vector<double> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    x[static_cast<size_t>(i)] = amp * std::sin(2 * kPi * freq * static_cast<double>(start + i) / fs + phase);
  return x;
}

// `n` samples uniform in [-amp, amp), the same for the same seed.
inline std::vector<double> Noise(int n, unsigned seed, double amp)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-amp, amp);
  std::vector<double> x(static_cast<size_t>(n));
  for (auto& v : x)
    v = d(rng);
  return x;
}

// `b` after `a`, channel by channel.
inline Signal Concat(Signal a, const Signal& b)
{
  for (size_t c = 0; c < a.size(); ++c)
    a[c].insert(a[c].end(), b[c].begin(), b[c].end());
  return a;
}

} // namespace testsupport
