// True-peak detector: the three fractional-delay filters against the ideal
// delay, and the detector against the closed-form peaks of known waveforms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/Limiter.h"
#include "support/Signals.h"

namespace {

using testsupport::Db;
using testsupport::kPi;

// A prepared limiter supplies the filters; the detector runs on its own
// histories here, fed directly.
struct Detector
{
  Limiter lim;
  TruePeakHistory hist[2];
  float last[2] = {0.f, 0.f};

  Detector() { lim.Prepare(48000.0); }
  float Push(float left, float right, int channels = 2)
  {
    hist[0].Push(left);
    hist[1].Push(right);
    return lim.DetectTruePeak(hist, channels, last);
  }
  float Push(float x) { return Push(x, 0.f, 1); }
};

TEST(TruePeakFilters, SumsBeforeNormalisingLieJustBelowOne)
{
  for (int a = 1; a <= 3; ++a)
  {
    float taps[kTruePeakTaps];
    const double s = DesignTruePeakFilter(a, taps);
    EXPECT_LT(s, 1.0) << a;
    EXPECT_GT(s, 1.0 - 2e-4) << a;
    double sum = 0.0;
    for (float t : taps)
      sum += t;
    EXPECT_NEAR(sum, 1.0, 1e-6) << a;
  }
}

TEST(TruePeakFilters, ShapeOfTheThreeFilters)
{
  Limiter lim;
  lim.Prepare(44100.0);
  const auto& f = lim.TruePeakFilters();
  // Tap t weighs x[n - 31 + t]: x[n-16] is tap 15, x[n-15] tap 16.
  EXPECT_NEAR(f[1][15], 0.635, 0.005);
  EXPECT_NEAR(f[1][16], 0.635, 0.005);
  EXPECT_NEAR(f[1][14], -0.207, 0.005);
  EXPECT_NEAR(f[1][17], -0.207, 0.005);
  EXPECT_NEAR(f[0][15], 0.898, 0.005);
  EXPECT_NEAR(f[0][16], 0.300, 0.005);
  for (int t = 0; t < kTruePeakTaps; ++t)
  {
    EXPECT_NEAR(f[1][t], f[1][31 - t], 1e-6) << t; // half filter symmetric
    EXPECT_NEAR(f[2][t], f[0][31 - t], 1e-6) << t; // three-quarter mirrors quarter
  }
  // Same filters at every rate.
  Limiter other;
  other.Prepare(192000.0);
  for (int j = 0; j < kTruePeakFilters; ++j)
    for (int t = 0; t < kTruePeakTaps; ++t)
      EXPECT_EQ(f[j][t], other.TruePeakFilters()[j][t]);
}

// Response of each filter against the ideal delay e^{-i w c}, c = 16 - a/4
// samples back from the newest, across the band the design fits (7/8 of
// Nyquist): about -66 dB of error up to 0.75 of Nyquist, -50 dB at the edge.
TEST(TruePeakFilters, ResponseMatchesTheIdealFractionalDelay)
{
  Limiter lim;
  lim.Prepare(48000.0);
  struct Band
  {
    double fromNyquist, toNyquist, maxError;
  };
  const Band bands[] = {{0.0, 0.75, 5e-4}, {0.75, 0.875, 3e-3}};
  for (int j = 0; j < kTruePeakFilters; ++j)
  {
    const double c = 16.0 - (j + 1) / 4.0;
    for (const Band& b : bands)
    {
      double worst = 0.0;
      for (int k = 0; k <= 100; ++k)
      {
        const double w = kPi * (b.fromNyquist + (b.toNyquist - b.fromNyquist) * k / 100.0);
        std::complex<double> h = 0.0;
        for (int t = 0; t < kTruePeakTaps; ++t)
          h += static_cast<double>(lim.TruePeakFilters()[j][t]) * std::polar(1.0, -w * (31 - t));
        worst = std::max(worst, std::abs(h - std::polar(1.0, -w * c)));
      }
      EXPECT_LT(worst, b.maxError) << "filter " << j << " band up to " << b.toNyquist;
    }
  }
}

TEST(TruePeakDetector, SilenceAndConstantInput)
{
  Detector d;
  for (int n = 0; n < 100; ++n)
    EXPECT_EQ(d.Push(0.f, 0.f), 0.f);
  float v = 0.f;
  for (int n = 0; n < 100; ++n)
    v = d.Push(1.f, 1.f);
  EXPECT_NEAR(v, 1.0, 2e-6);
  for (int n = 0; n < 100; ++n)
    v = d.Push(-0.5f, 0.25f);
  EXPECT_NEAR(v, 0.5, 1e-6);
}

// x[n] = sin(pi n / 2 + pi / 4): every sample at +-sqrt(1/2), crests of 1.0 in
// the middle of every interval whose two samples share a sign.
TEST(TruePeakDetector, QuarterRateSineAt45DegreesReadsItsCrests)
{
  Detector d;
  std::vector<float> x;
  for (int n = 0; n < 400; ++n)
    x.push_back(static_cast<float>(std::sin(kPi * n / 2.0 + kPi / 4.0)));
  int crestFrames = 0;
  for (int n = 0; n < 400; ++n)
  {
    const float v = d.Push(x[n]);
    if (n < 64)
      continue;
    // This frame's interval: x[n-16] .. x[n-15].
    if ((x[n - 16] > 0.f) == (x[n - 15] > 0.f))
    {
      EXPECT_NEAR(v, 1.0, 1e-3) << n;
      ++crestFrames;
    }
    EXPECT_LE(v, 1.001) << n;
  }
  EXPECT_GT(crestFrames, 100);
}

// Sines at high frequencies and arbitrary phases: the largest value over a
// window against the closed-form peak 1.0; single crests may read a little low.
TEST(TruePeakDetector, HighFrequencySinesOverAWindow)
{
  const double freqs[] = {0.37, 0.3, 0.25, 0.2, 0.1, 0.01};
  for (double f : freqs)
    for (double phase : {0.0, 0.3, 1.1, 2.0})
    {
      Detector d;
      float maxAll = 0.f, minCrest = 2.f;
      float windowMax = 0.f;
      // Frames per window: at least one crest (every half period) in each.
      const int window = static_cast<int>(std::ceil(0.5 / f)) + 1;
      for (int n = 0; n < 64 + 100 * window; ++n)
      {
        const float v = d.Push(static_cast<float>(std::sin(2.0 * kPi * f * n + phase)));
        if (n < 64)
          continue;
        maxAll = std::max(maxAll, v);
        windowMax = std::max(windowMax, v);
        if ((n - 63) % window == 0)
        {
          minCrest = std::min(minCrest, windowMax);
          windowMax = 0.f;
        }
      }
      EXPECT_NEAR(Db(maxAll), 0.0, 0.01) << f << " " << phase;
      EXPECT_GT(Db(minCrest), -0.03) << f << " " << phase;
    }
}

// Random band-limited multitone against its peak found by dense evaluation of
// the closed form.
TEST(TruePeakDetector, MultitoneAgainstDenseEvaluation)
{
  uint32_t seed = 12345u;
  auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  for (int trial = 0; trial < 20; ++trial)
  {
    double fr[5], ph[5], am[5];
    for (int k = 0; k < 5; ++k)
    {
      fr[k] = 0.02 + 0.4 * rnd();
      ph[k] = 2.0 * kPi * rnd();
      am[k] = 0.1 + rnd();
    }
    auto signal = [&](double t) {
      double s = 0.0;
      for (int k = 0; k < 5; ++k)
        s += am[k] * std::sin(2.0 * kPi * fr[k] * t + ph[k]);
      return s;
    };
    Detector d;
    const int n0 = 64, n1 = 2064;
    double detected = 0.0, reference = 0.0;
    for (int n = 0; n < n1 + 16; ++n)
    {
      const float v = d.Push(static_cast<float>(signal(n)));
      if (n >= n0 + 16)
        detected = std::max(detected, static_cast<double>(v));
    }
    for (int k = n0 * 64; k <= n1 * 64; ++k)
      reference = std::max(reference, std::fabs(signal(k / 64.0)));
    EXPECT_NEAR(Db(detected), Db(reference), 0.02) << trial;
  }
}

TEST(TruePeakDetector, LooksSixteenSamplesBack)
{
  Detector d;
  float v[40];
  v[0] = d.Push(1.f); // the impulse
  for (int n = 1; n < 40; ++n)
    v[n] = d.Push(0.f);
  // Until the impulse reaches x[n-15] it only acts through the taps.
  for (int n = 0; n < 15; ++n)
    EXPECT_LT(v[n], 0.9f) << n;
  EXPECT_FLOAT_EQ(v[16], 1.f); // the impulse is x[n-16], a crest of its own
  for (int n = 18; n < 40; ++n)
    EXPECT_LT(v[n], 0.9f) << n;
}

TEST(TruePeakDetector, OneChannelTouchesOnlyTheFirstHistory)
{
  Detector d;
  d.last[1] = 123.f;
  for (int n = 0; n < 96; ++n)
  {
    d.hist[1].Push(1000.f); // must be ignored
    d.hist[0].Push(0.5f);
    const float v = d.lim.DetectTruePeak(d.hist, 1, d.last);
    if (n >= 64)
    {
      EXPECT_NEAR(v, 0.5f, 1e-6f);
    }
  }
  EXPECT_EQ(d.last[1], 123.f);
  EXPECT_NEAR(d.last[0], 0.5f, 1e-6f);
  EXPECT_EQ(d.lim.DetectTruePeak(d.hist, 0, d.last), 0.f);
}

TEST(TruePeakDetector, HugeSamplesGiveNoNaN)
{
  Detector d;
  for (int n = 0; n < 64; ++n)
  {
    const float s = (n / 2) % 2 ? 3.4e38f : -3.4e38f;
    const float v = d.Push(s, -s);
    EXPECT_FALSE(std::isnan(v)) << n;
    if (n >= 32)
    {
      EXPECT_GE(v, 3.4e38f) << n;
    }
  }
}

} // namespace
