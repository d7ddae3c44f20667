// Limiter: latency, ceiling, the three ways of working, glide, mode-change
// fade, pass-through after a clear and bad input, checked against closed-form
// expectations and an independent 16x FFT oversampler for the true peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/Limiter.h"
#include "support/Signals.h"

// The design windows, holds, fade and ring counters, which no output shows on its own.
struct LimiterTestAccess
{
  static int32_t& rampLength(Limiter& l) { return l.rampLength; }
  static int32_t& aheadDelay(Limiter& l) { return l.aheadDelay; }
  static int32_t& slowHold(Limiter& l) { return l.slowHold; }
  static int32_t& fastHold(Limiter& l) { return l.fastHold; }
  static int32_t& passThrough(Limiter& l) { return l.passThrough; }
  static uint32_t& aheadPos(Limiter& l) { return l.aheadPos; }
  static float& meterGrMax(Limiter& l) { return l.meterGrMax; }
  static SlidingMaximum& slidingMax(Limiter& l) { return l.slidingMax; }
  static BoxAverage& box(Limiter& l) { return l.box; }
  static ModeChangeFade& fade(Limiter& l) { return l.fade; }
};

namespace {

using testsupport::Db;
using testsupport::kPi;

constexpr int kBlock = 256;

enum class Way
{
  kZeroLatency,
  kHiQuality,
  kTruePeak,
};
const Way kLookaheadWays[] = {Way::kHiQuality, Way::kTruePeak};
const Way kAllWays[] = {Way::kZeroLatency, Way::kHiQuality, Way::kTruePeak};
const char* Name(Way w)
{
  return w == Way::kZeroLatency ? "zero-latency" : w == Way::kHiQuality ? "hi-quality" : "true-peak";
}

LimiterSettings Settings(Way way, float thresholdDb = 0.f, float ceilingDb = -2.f)
{
  LimiterSettings s;
  s.thresholdDb = thresholdDb;
  s.ceilingDb = ceilingDb;
  s.hiQuality = way == Way::kHiQuality;
  s.truePeak = way == Way::kTruePeak;
  return s;
}

// A limiter prepared at fs with settings in force at once (no glide, no fade).
struct Prepared
{
  Limiter lim;
  Prepared(double fs, const LimiterSettings& s)
  {
    lim.ApplySettings(s);
    lim.Prepare(fs);
  }
};

using Channels = std::vector<std::vector<double>>;

// Runs io through the limiter in place in blocks; dry, when given, receives
// the dry output.
void Feed(Limiter& lim, Channels& io, int block = kBlock, bool inactive = false, Channels* dry = nullptr)
{
  const int chans = static_cast<int>(io.size());
  const int n = static_cast<int>(io[0].size());
  if (dry)
    dry->assign(chans, std::vector<double>(n, 0.0));
  for (int off = 0; off < n; off += block)
  {
    const int w = std::min(block, n - off);
    double* p[2] = {io[0].data() + off, io[chans - 1].data() + off};
    double* d[2] = {nullptr, nullptr};
    if (dry)
    {
      d[0] = (*dry)[0].data() + off;
      d[1] = (*dry)[chans - 1].data() + off;
    }
    if (inactive)
      lim.ProcessInactive(p, p, chans, w, dry ? d : nullptr);
    else
      lim.Process(p, p, chans, w, dry ? d : nullptr);
  }
}

// ---------------------------------------------------------------------------
// Independent reference: true peak by ideal band-limited interpolation, 16x,
// through a zero-padded FFT (the signal is padded with silence on both sides).

void Fft(std::vector<std::complex<double>>& a, bool inverse)
{
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i)
  {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j)
      std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1)
  {
    const double ang = 2.0 * kPi / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
    std::vector<std::complex<double>> tw(len / 2);
    for (size_t k = 0; k < len / 2; ++k)
      tw[k] = std::polar(1.0, ang * static_cast<double>(k));
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < len / 2; ++k)
      {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * tw[k];
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
  }
}

double ReferenceTruePeak(const std::vector<double>& x, int factor = 16)
{
  size_t m = 1;
  while (m < 2 * x.size() + 64)
    m <<= 1;
  std::vector<std::complex<double>> a(m, 0.0);
  for (size_t i = 0; i < x.size(); ++i)
    a[32 + i] = x[i];
  Fft(a, false);
  const size_t big = m * static_cast<size_t>(factor);
  std::vector<std::complex<double>> b(big, 0.0);
  for (size_t k = 0; k < m / 2; ++k)
    b[k] = a[k];
  for (size_t k = m / 2 + 1; k < m; ++k)
    b[big - m + k] = a[k];
  b[m / 2] = 0.5 * a[m / 2]; // the Nyquist bin, split between both ends
  b[big - m / 2] = 0.5 * a[m / 2];
  Fft(b, true);
  double peak = 0.0;
  for (const auto& v : b)
    peak = std::max(peak, std::fabs(v.real()) / static_cast<double>(m));
  return peak;
}

TEST(LimiterReference, OversamplerFindsKnownPeaks)
{
  // fs/4 sine at 45 degrees: samples at -3.01 dB, true peak 0 dB.
  std::vector<double> x(4000);
  for (size_t n = 0; n < x.size(); ++n)
    x[n] = std::sin(kPi * static_cast<double>(n) / 2.0 + kPi / 4.0) * 0.5 * (1.0 - std::cos(2.0 * kPi * n / 4000.0));
  EXPECT_NEAR(ReferenceTruePeak(x), 1.0, 1e-3);
  // Two samples +1, +1 in silence: the sinc pair peaks at 2 sinc(1/2) = 1.2732.
  std::vector<double> y(2000, 0.0);
  y[1000] = y[1001] = 1.0;
  EXPECT_NEAR(ReferenceTruePeak(y), 4.0 / kPi, 1e-3);
}

// ---------------------------------------------------------------------------

TEST(Limiter, RateTable)
{
  struct Row
  {
    double fs;
    int lookahead, rampLength, aheadDelay, maxWindowTp, boxWindowTp, windowHq, slowHold, fastHold;
    double fadeFrames;
  };
  const Row rows[] = {
    {44100, 66, 11, 23, 44, 12, 12, 132, 88, 110.25},
    {48000, 72, 12, 28, 45, 13, 13, 144, 96, 120},
    {96000, 144, 24, 88, 57, 25, 25, 288, 192, 240},
    {192000, 288, 48, 208, 81, 49, 49, 576, 384, 480},
  };
  for (const Row& r : rows)
  {
    Prepared tp(r.fs, Settings(Way::kTruePeak));
    Prepared hq(r.fs, Settings(Way::kHiQuality));
    Prepared zl(r.fs, Settings(Way::kZeroLatency));
    EXPECT_EQ(tp.lim.LookaheadFrames(), r.lookahead) << r.fs;
    EXPECT_EQ(tp.lim.LatencyInUseFrames(), r.lookahead) << r.fs;
    EXPECT_EQ(hq.lim.LatencyInUseFrames(), r.lookahead) << r.fs;
    EXPECT_EQ(zl.lim.LatencyInUseFrames(), 0) << r.fs;
    EXPECT_EQ(LimiterTestAccess::rampLength(tp.lim), r.rampLength) << r.fs;
    EXPECT_EQ(LimiterTestAccess::aheadDelay(tp.lim), r.aheadDelay) << r.fs;
    EXPECT_EQ(LimiterTestAccess::slidingMax(tp.lim).maxWindow, r.maxWindowTp) << r.fs;
    EXPECT_EQ(LimiterTestAccess::box(tp.lim).boxWindow, r.boxWindowTp) << r.fs;
    EXPECT_EQ(LimiterTestAccess::slidingMax(hq.lim).maxWindow, r.windowHq) << r.fs;
    EXPECT_EQ(LimiterTestAccess::box(hq.lim).boxWindow, r.windowHq) << r.fs;
    EXPECT_EQ(LimiterTestAccess::slidingMax(zl.lim).maxWindow, 1) << r.fs;
    EXPECT_EQ(LimiterTestAccess::box(zl.lim).boxWindow, 1) << r.fs;
    EXPECT_EQ(LimiterTestAccess::slowHold(tp.lim), r.slowHold) << r.fs;
    EXPECT_EQ(LimiterTestAccess::fastHold(tp.lim), r.fastHold) << r.fs;
    EXPECT_NEAR(1.0 / LimiterTestAccess::fade(tp.lim).fadeStep, r.fadeFrames, 1e-3) << r.fs;
  }
  // Look-ahead limits and the fallback rate.
  Limiter lim;
  lim.Prepare(8000.0);
  EXPECT_EQ(lim.LookaheadFrames(), 40);
  lim.Prepare(1e7);
  EXPECT_EQ(lim.LookaheadFrames(), 960);
  for (double bad : {0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity()})
  {
    lim.Prepare(bad);
    EXPECT_EQ(lim.SampleRateHz(), 48000.0);
    EXPECT_EQ(lim.LookaheadFrames(), 72);
  }
}

const double kRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

// An impulse below the threshold comes out lookahead frames late (at once in
// the zero-latency way), in the limited and the dry output alike, and the
// inactive path keeps that delay in both directions of a switch.
TEST(Limiter, ImpulseLatencyAtEveryRate)
{
  for (double fs : kRates)
    for (Way way : kAllWays)
    {
      Prepared p(fs, Settings(way, 0.f, -2.f));
      const int L = way == Way::kZeroLatency ? 0 : p.lim.LookaheadFrames();
      EXPECT_EQ(p.lim.LatencyInUseFrames(), L);
      EXPECT_EQ(L, way == Way::kZeroLatency ? 0 : static_cast<int>(std::lround(0.0015 * fs)));
      const int n = 4096;
      Channels io(2, std::vector<double>(n, 0.0));
      const int at[] = {1000, 2100, 3100}; // active, inactive, active again
      for (int k : at)
      {
        io[0][k] = 0.25;
        io[1][k] = -0.125;
      }
      Channels dry;
      Limiter& lim = p.lim;
      // Active for 0..2047, inactive for 2048..3071, active from 3072.
      Channels a{std::vector<double>(io[0].begin(), io[0].begin() + 2048),
                 std::vector<double>(io[1].begin(), io[1].begin() + 2048)};
      Channels b{std::vector<double>(io[0].begin() + 2048, io[0].begin() + 3072),
                 std::vector<double>(io[1].begin() + 2048, io[1].begin() + 3072)};
      Channels c{std::vector<double>(io[0].begin() + 3072, io[0].end()),
                 std::vector<double>(io[1].begin() + 3072, io[1].end())};
      Channels da, dc;
      Feed(lim, a, kBlock, false, &da);
      Feed(lim, b, kBlock, true);
      Feed(lim, c, kBlock, false, &dc);
      std::vector<double> out[2];
      for (int ch = 0; ch < 2; ++ch)
      {
        out[ch] = a[ch];
        out[ch].insert(out[ch].end(), b[ch].begin(), b[ch].end());
        out[ch].insert(out[ch].end(), c[ch].begin(), c[ch].end());
      }
      const float drive = std::pow(10.f, -0.1f);
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
          const bool hit = i == at[0] + L || i == at[1] + L || i == at[2] + L;
          const double x = ch == 0 ? 0.25 : -0.125;
          const double expect = !hit ? 0.0 : i == at[1] + L ? x : x * drive;
          ASSERT_NEAR(out[ch][i], expect, 1e-7) << fs << " " << Name(way) << " ch " << ch << " frame " << i;
        }
      EXPECT_EQ(da[0][at[0] + L], 0.25);
      EXPECT_EQ(dc[1][at[2] + L - 3072], -0.125);
    }
}

// Threshold 0, ceiling -2: a full-scale sine leaves at -2 dBFS within 0.001 dB.
TEST(Limiter, FullScaleSineAtThresholdLeavesAtTheCeiling)
{
  for (Way way : kAllWays)
  {
    Prepared p(48000.0, Settings(way, 0.f, -2.f));
    Channels io(2, std::vector<double>(48000));
    for (int i = 0; i < 48000; ++i)
      io[0][i] = io[1][i] = std::sin(2.0 * kPi * 997.0 * i / 48000.0 + 0.3);
    Feed(p.lim, io);
    double peak = 0.0;
    for (int i = 4800; i < 48000; ++i)
      peak = std::max(peak, std::fabs(io[0][i]));
    EXPECT_NEAR(Db(peak), -2.0, 0.001) << Name(way);
  }
}

// ---------------------------------------------------------------------------
// Torture set.

struct Torture
{
  const char* name;
  std::vector<double> (*make)(int n, double fs);
};

std::vector<double> Spikes(int n, double)
{
  std::vector<double> x(n, 0.0);
  for (int i = 200; i < n; i += 997)
  {
    x[i] = (i / 997) % 2 ? 10.0 : -10.0;
    if ((i / 997) % 3 == 0 && i + 1 < n)
      x[i + 1] = -x[i]; // a pair of opposite spikes
    if ((i / 997) % 3 == 1 && i + 1 < n)
      x[i + 1] = x[i]; // a pair of equal spikes: a large inter-sample peak
  }
  return x;
}
std::vector<double> Square(int n, double fs)
{
  std::vector<double> x(n);
  const int half = std::max(1, static_cast<int>(fs / 2000.0));
  for (int i = 0; i < n; ++i)
    x[i] = (i / half) % 2 ? 4.0 : -4.0;
  return x;
}
std::vector<double> QuarterRateSquare(int n, double)
{
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i)
    x[i] = (i / 2) % 2 ? 3.0 : -3.0;
  return x;
}
std::vector<double> NyquistBursts(int n, double)
{
  std::vector<double> x(n, 0.0);
  for (int i = 0; i < n; ++i)
    if ((i / 700) % 2 == 1)
      x[i] = (i % 2 ? 2.0 : -2.0) * ((i / 61) % 2 ? 1.0 : -1.0);
  return x;
}
std::vector<double> QuarterRateBadPhases(int n, double)
{
  std::vector<double> x(n);
  const double phases[] = {kPi / 4.0, kPi / 6.0, kPi / 18.0, 0.0};
  for (int i = 0; i < n; ++i)
    x[i] = 3.0 * std::sin(kPi * i / 2.0 + phases[(i / 1500) % 4]);
  return x;
}
std::vector<double> BurstsAfterSilence(int n, double)
{
  std::vector<double> x(n, 0.0);
  for (int i = 0; i < n; ++i)
  {
    const int k = i % 3000;
    if (k >= 2000)
      x[i] = 8.0 * std::sin(2.0 * kPi * 0.23 * k + 1.0);
  }
  return x;
}
std::vector<double> DcSteps(int n, double)
{
  std::vector<double> x(n);
  const double levels[] = {0.0, 5.0, -5.0, 0.0, 0.5, 50.0, -0.2, 0.0};
  for (int i = 0; i < n; ++i)
    x[i] = levels[(i / 1000) % 8];
  return x;
}
std::vector<double> LoudNoise(int n, double)
{
  std::vector<double> x(n);
  uint32_t s = 99u;
  for (int i = 0; i < n; ++i)
  {
    s = s * 1664525u + 1013904223u;
    const double u = (s >> 8) / 8388608.0 - 1.0;
    x[i] = u * (i < n - 2000 ? 1e3 : 1e30); // ends far beyond any sane level
  }
  return x;
}
std::vector<double> ClippedSine(int n, double fs)
{
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i)
    x[i] = std::clamp(6.0 * std::sin(2.0 * kPi * 3000.0 * i / fs), -4.0, 4.0);
  return x;
}

const Torture kTorture[] = {
  {"spikes", Spikes},
  {"square 1 kHz", Square},
  {"square fs/4", QuarterRateSquare},
  {"nyquist bursts", NyquistBursts},
  {"fs/4 bad phases", QuarterRateBadPhases},
  {"bursts after silence", BurstsAfterSilence},
  {"dc steps", DcSteps},
  {"loud noise", LoudNoise},
  {"clipped sine", ClippedSine},
};

struct Level
{
  float thresholdDb, ceilingDb;
};
const Level kLevels[] = {{0.f, -1.f}, {-12.f, -0.3f}, {-30.f, 0.f}, {-3.f, -20.f}};

// In the look-ahead ways no sample exceeds the ceiling; up to reductions of
// 100 dB the gain alone keeps it below (the final clamp is not what holds it).
TEST(Limiter, LookaheadWaysNeverExceedTheCeiling)
{
  for (double fs : {44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    for (Way way : kLookaheadWays)
      for (const Level& lv : kLevels)
        for (const Torture& t : kTorture)
        {
          Prepared p(fs, Settings(way, lv.thresholdDb, lv.ceilingDb));
          const int n = 12000;
          std::vector<double> x = t.make(n, fs);
          double inPeak = 0.0;
          for (double v : x)
            inPeak = std::max(inPeak, std::fabs(v));
          Channels io{x, x};
          for (double& v : io[1])
            v *= -0.5;
          Feed(p.lim, io);
          double peak = 0.0;
          for (const auto& ch : io)
            for (double v : ch)
              peak = std::max(peak, std::fabs(v));
          EXPECT_LE(peak, p.lim.CeilingGain()) << fs << " " << Name(way) << " " << t.name;
          if (inPeak * p.lim.DriveGain() / p.lim.CeilingGain() < 1e5)
          {
            EXPECT_LE(peak, p.lim.DetectCeilingGain() * (1.0 + 1e-6)) << fs << " " << Name(way) << " " << t.name;
          }
          EXPECT_GT(p.lim.MeterReductionDb(), 0.f) << t.name;
        }
}

// The zero-latency way lags 2 dB behind: never above ceiling + 2 dB.
TEST(Limiter, ZeroLatencyStaysWithinTwoDbAboveTheCeiling)
{
  for (double fs : {44100.0, 48000.0, 192000.0})
    for (const Level& lv : kLevels)
      for (const Torture& t : kTorture)
      {
        Prepared p(fs, Settings(Way::kZeroLatency, lv.thresholdDb, lv.ceilingDb));
        Channels io{t.make(12000, fs)};
        double inPeak = 0.0;
        for (double v : io[0])
          inPeak = std::max(inPeak, std::fabs(v));
        Feed(p.lim, io);
        const float limit = p.lim.CeilingGain() * p.lim.ClipHeadroomGain();
        // Up to reductions of 100 dB the reduction itself holds the peaks, from
        // the first frame of a transient on, and the clip is not reached.
        const double bound =
          inPeak * p.lim.DriveGain() / p.lim.CeilingGain() < 1e5 ? limit * p.lim.DetectFactor() * (1.0 + 1e-6) : limit;
        for (double v : io[0])
          ASSERT_LE(std::fabs(v), bound) << fs << " " << t.name;
      }
}

// 1 kHz sine 6 dB above the threshold: once the slow detector has settled the
// peaks sit 2 dB above the ceiling.
TEST(Limiter, ZeroLatencySteadySineSettlesTwoDbAboveTheCeiling)
{
  Prepared p(48000.0, Settings(Way::kZeroLatency, -6.f, -3.f));
  const int n = 48000;
  Channels io{std::vector<double>(n)};
  for (int i = 0; i < n; ++i)
    io[0][i] = std::sin(2.0 * kPi * 1000.0 * i / 48000.0 + 0.1);
  Feed(p.lim, io);
  double settled = 0.0;
  for (int i = n - 4800; i < n; ++i)
    settled = std::max(settled, std::fabs(io[0][i]));
  EXPECT_NEAR(Db(settled), -1.0, 0.002);
  EXPECT_NEAR(p.lim.MeterReductionDb(), 4.0, 0.01);
}

// After a deep reduction the slow detector lets go at 16 s/(2 + s) dB per second at
// a reduction of s dB, in every way: 2 ln s + s falls by 16 each second.
TEST(Limiter, SlowDetectorReleasesAtItsRate)
{
  const double fs = 48000.0, quiet = 0.1;
  for (Way way : kAllWays)
  {
    SCOPED_TRACE(Name(way));
    Prepared p(fs, Settings(way, 0.f, -2.f));
    Channels io{std::vector<double>(static_cast<size_t>(2 * fs), quiet)};
    std::fill(io[0].begin(), io[0].begin() + static_cast<std::ptrdiff_t>(fs / 2), 10.0); // 20 dB over
    Feed(p.lim, io);
    auto reductionAt = [&](double secondsAfterTheDrop) {
      const size_t i = static_cast<size_t>((0.5 + secondsAfterTheDrop) * fs);
      return -Db(io[0][i] / (quiet * p.lim.DriveGain()));
    };
    const double s1 = reductionAt(0.3), s2 = reductionAt(0.8);
    ASSERT_GT(s2, 1.0);
    EXPECT_NEAR((2.0 * std::log(s1) + s1) - (2.0 * std::log(s2) + s2), 16.0 * 0.5, 0.01);
  }
}

// A clipped frame adds its overshoot to the reported reduction, so the report
// is the whole reduction from the driven input to the output.
TEST(Limiter, ZeroLatencyReportsTheClipOverShoot)
{
  Prepared p(48000.0, Settings(Way::kZeroLatency, -30.f, 0.f));
  Channels io{std::vector<double>(1000, 0.0)};
  io[0][500] = -3.0e38; // beyond what the reduction in dB can express in float
  Feed(p.lim, io);
  const double limit = static_cast<double>(p.lim.CeilingGain()) * p.lim.ClipHeadroomGain();
  EXPECT_EQ(io[0][500], -static_cast<float>(limit));
  EXPECT_NEAR(p.lim.MeterReductionDb(), Db(3.0e38 * p.lim.DriveGain() / limit), 0.01);
  // Without clipping the report is the reduction alone.
  Prepared q(48000.0, Settings(Way::kZeroLatency, 0.f, -2.f));
  Channels jo{std::vector<double>(1000, 0.0)};
  jo[0][500] = 4.0;
  Feed(q.lim, jo);
  EXPECT_NEAR(q.lim.MeterReductionDb(), Db(4.0 * q.lim.DriveGain() / std::fabs(jo[0][500])), 1e-4);
}

// Band-limited signals of the EBU true-peak kind (sines whose sample peaks
// lie below their true peaks), driven far into the limiter: in the True Peak
// way their output true peak, by the independent oversampler, stays at the
// ceiling.
TEST(Limiter, TruePeakWayHoldsBandLimitedSignalsAtTheCeiling)
{
  struct Tone
  {
    double cyclesPerSample, phase, amplitude;
  };
  const Tone tones[] = {
    {0.25, kPi / 4.0, 1.4125},      // fs/4 at 45 degrees, +3 dBTP
    {1.0 / 6.0, kPi / 3.0, 1.4125}, // fs/6 at 60 degrees
    {0.125, 3.0 * kPi / 8.0, 1.4125}, {0.37, 0.4, 2.0}, {997.0 / 48000.0, 0.0, 10.0}, {0.3, 1.0, 10.0},
  };
  double worst = -100.0;
  for (double fs : {44100.0, 48000.0, 96000.0})
    for (const Tone& tone : tones)
    {
      Prepared p(fs, Settings(Way::kTruePeak, 0.f, -1.f));
      const int n = 8000;
      Channels io{std::vector<double>(n)};
      for (int i = 0; i < n; ++i)
      {
        // Raised-cosine onset and end of 1000 samples keep the tone band-limited.
        const double e = std::min({1.0, i / 1000.0, (n - 1 - i) / 1000.0});
        const double env = 0.5 - 0.5 * std::cos(kPi * e);
        io[0][i] = tone.amplitude * env * std::sin(2.0 * kPi * tone.cyclesPerSample * i + tone.phase);
      }
      Feed(p.lim, io);
      const double over = Db(ReferenceTruePeak(io[0]) / p.lim.CeilingGain());
      worst = std::max(worst, over);
      EXPECT_LT(over, 0.005) << fs << " " << tone.cyclesPerSample;
    }
  RecordProperty("worst_band_limited_db", std::to_string(worst));
}

// Broadband torture signals (steps, squares, Nyquist bursts) carry content
// above 7/8 of Nyquist, where the four-times detector cannot see between the
// samples: their output true peak can exceed the ceiling by the amount bounded
// here (measured by the independent oversampler).
TEST(Limiter, TruePeakWayTortureSetOutputTruePeak)
{
  double worstDb = -100.0;
  for (const Torture& t : kTorture)
  {
    double worstHere = -100.0;
    for (double fs : {44100.0, 48000.0})
      for (const Level& lv : {kLevels[0], kLevels[2]})
      {
        Prepared p(fs, Settings(Way::kTruePeak, lv.thresholdDb, lv.ceilingDb));
        Channels io{t.make(8000, fs)};
        Feed(p.lim, io);
        worstHere = std::max(worstHere, Db(ReferenceTruePeak(io[0]) / p.lim.CeilingGain()));
      }
    printf("  %-22s output true peak %+.3f dB above the ceiling\n", t.name, worstHere);
    worstDb = std::max(worstDb, worstHere);
  }
  RecordProperty("worst_torture_db", std::to_string(worstDb));
  EXPECT_LT(worstDb, 4.3);
}

// A single sample 10 dB above the threshold, Hi-Quality at 48 kHz, riding on a
// quiet carrier that shows the gain of every frame: the reduction ramps
// linearly over the 13 frames that end with the frame in which the sample is
// output, and there reaches its full value.
TEST(Limiter, HiQualitySingleSampleRamp)
{
  Prepared p(48000.0, Settings(Way::kHiQuality, 0.f, 0.f));
  const int L = p.lim.LookaheadFrames(), at = 2000, n = 2400;
  const double carrier = 1e-3, spike = std::pow(10.0, 0.5);
  Channels io{std::vector<double>(n, carrier)};
  io[0][at] = spike;
  Feed(p.lim, io);
  auto reduction = [&](int frame) { return -Db(io[0][frame] / carrier); };
  const double full = 10.0 + 0.0005; // plus the detection margin of 2.5e-5 B
  for (int k = 0; k < 13; ++k)
  {
    const int frame = at + L - 12 + k;
    if (frame == at + L)
    {
      EXPECT_NEAR(-Db(io[0][frame] / spike), full, 1e-4);
    }
    else
    {
      EXPECT_NEAR(reduction(frame), full * (k + 1) / 13.0, 2e-3) << k;
    }
  }
  // Before the ramp only the slow detector (2 dB below, 7 ms attack) acts.
  EXPECT_LT(reduction(at + L - 13), 0.2);
  EXPECT_LT(reduction(at - 1 + L), full);
  EXPECT_NEAR(p.lim.MeterReductionDb(), full, 1e-3);
}

// Output that a step of the mode-change fade shows: DC below the threshold.
struct FadeRun
{
  std::vector<double> out;
  Limiter lim;
  explicit FadeRun(double fs) : out()
  {
    lim.ApplySettings(Settings(Way::kZeroLatency, 0.f, 0.f));
    lim.Prepare(fs);
  }
  void Frames(int n)
  {
    Channels io{std::vector<double>(n, 0.5)};
    Feed(lim, io, 1);
    out.insert(out.end(), io[0].begin(), io[0].end());
  }
};

TEST(Limiter, ModeChangeFade)
{
  for (double fs : {44100.0, 48000.0, 96000.0})
  {
    FadeRun r(fs);
    r.Frames(100);
    r.lim.ApplySettings(Settings(Way::kTruePeak, 0.f, 0.f));
    r.Frames(2000);
    const double fadeFrames = 0.0025 * fs;
    const int L = r.lim.LookaheadFrames();
    EXPECT_EQ(r.lim.LatencyInUseFrames(), L);
    int firstZero = -1, zeros = 0, backToFull = -1;
    for (int i = 100; i < static_cast<int>(r.out.size()); ++i)
    {
      if (r.out[i] == 0.0)
      {
        if (firstZero < 0)
          firstZero = i - 100;
        ++zeros;
      }
      else if (firstZero >= 0 && backToFull < 0 && r.out[i] == 0.5)
        backToFull = i - 100 - firstZero - zeros;
    }
    // Silent within 2.5 ms (+-1 frame), for the new latency plus one frame,
    // then back in over 2.5 ms.
    EXPECT_NEAR(firstZero, fadeFrames, 1.0) << fs;
    EXPECT_EQ(zeros, L + 1) << fs;
    EXPECT_NEAR(backToFull, fadeFrames, 1.0) << fs;
    // Linear both ways.
    EXPECT_NEAR(r.out[100 + firstZero / 2], 0.5 * (1.0 - (firstZero / 2 + 1) / fadeFrames), 1e-4);
  }
}

// A switch turned back within the fade-out still completes exactly one fade.
TEST(Limiter, ModeChangeTurnedBackCompletesOneFade)
{
  FadeRun r(48000.0);
  r.Frames(100);
  r.lim.ApplySettings(Settings(Way::kHiQuality, 0.f, 0.f));
  r.Frames(50);
  r.lim.ApplySettings(Settings(Way::kZeroLatency, 0.f, 0.f));
  r.Frames(1000);
  EXPECT_EQ(r.lim.LatencyInUseFrames(), 0);
  int dips = 0, zeros = 0;
  for (size_t i = 2; i < r.out.size(); ++i)
  {
    if (r.out[i] < r.out[i - 1] && !(r.out[i - 1] < r.out[i - 2]))
      ++dips;
    zeros += r.out[i] == 0.0;
  }
  EXPECT_EQ(dips, 1);
  EXPECT_EQ(zeros, 1); // latency 0, plus the frame in which the change applies
  EXPECT_EQ(r.out.back(), 0.5);
  // A threshold or ceiling change never fades.
  r.out.clear();
  r.lim.ApplySettings(Settings(Way::kZeroLatency, -1.f, -1.f));
  r.Frames(500);
  EXPECT_FALSE(LimiterTestAccess::fade(r.lim).reconfigurePending);
  for (double v : r.out)
    EXPECT_NEAR(v, 0.5, 1e-6);
}

// The ceiling glides from -2 to -8 dB with a 20 ms time constant and snaps to
// its target once within 0.001 dB.
TEST(Limiter, CeilingGlideAndSnap)
{
  for (double fs : {48000.0, 96000.0})
  {
    Prepared p(fs, Settings(Way::kZeroLatency, 0.f, -2.f));
    const double level = 0.01; // far below the threshold: output = level x drive
    const int n = static_cast<int>(0.3 * fs);
    p.lim.ApplySettings(Settings(Way::kZeroLatency, 0.f, -8.f));
    Channels io{std::vector<double>(n, level)};
    Feed(p.lim, io);
    const double a = std::exp(-1.0 / (0.02 * fs));
    // After k + 1 steps: -8 + 6 a^(k+1); snapped in the first step below 0.001 dB.
    const int snapAt = static_cast<int>(std::ceil(std::log(0.001 / 6.0) / std::log(a))) - 1;
    for (int k : {0, static_cast<int>(0.02 * fs) - 1, static_cast<int>(0.05 * fs), snapAt - 1})
      EXPECT_NEAR(Db(io[0][k] / level), -8.0 + 6.0 * std::pow(a, k + 1), 2e-5) << fs << " " << k;
    EXPECT_GT(std::fabs(Db(io[0][snapAt - 1] / level) + 8.0), 0.0009);
    EXPECT_EQ(io[0][snapAt], io[0][n - 1]) << fs;
    EXPECT_EQ(static_cast<float>(io[0][n - 1]), static_cast<float>(level) * std::pow(10.f, -0.4f));
    EXPECT_EQ(p.lim.SmoothedCeilingDb(), -8.0);
  }
}

// NaN, infinities and values beyond float range become zeros (delayed like
// the signal) and leave the detectors as if a zero had arrived.
TEST(Limiter, BadInputBecomesDelayedZeros)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double bad[] = {std::nan(""), inf, -inf, 1e39, -1e300};
  for (Way way : kAllWays)
  {
    Prepared a(48000.0, Settings(way, -6.f, -1.f));
    Prepared b(48000.0, Settings(way, -6.f, -1.f));
    const int n = 6000;
    Channels x(2, std::vector<double>(n)), z;
    for (int i = 0; i < n; ++i)
    {
      x[0][i] = 1.5 * std::sin(0.05 * i);
      x[1][i] = 0.7 * std::sin(0.031 * i);
    }
    z = x;
    for (int k = 0; k < 5; ++k)
    {
      const int at = 1000 + 700 * k;
      x[k % 2][at] = bad[k];
      z[k % 2][at] = 0.0;
    }
    Feed(a.lim, x);
    Feed(b.lim, z);
    const int L = a.lim.LatencyInUseFrames();
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(x[ch][i], z[ch][i]) << Name(way) << " " << ch << " " << i;
    EXPECT_EQ(x[0][1000 + L], 0.0);
    EXPECT_EQ(a.lim.MeterReductionDb(), b.lim.MeterReductionDb());
  }
}

// After a clear the frames already in the delay line pass at unity gain times
// fadeGain, unlimited and unmetered; the owner's silencing (fadeGain 0,
// fadeWait = latencyInUse) keeps every frame of that window at 0, also when a
// mode change is pending or the fade is coming back in at the clear.
TEST(Limiter, PassThroughAfterClearAndItsSilencing)
{
  for (Way way : kLookaheadWays)
    for (int situation = 0; situation < 4; ++situation)
    {
      Prepared p(48000.0, Settings(way, 0.f, -1.f));
      const int n = 3000;
      Channels loud{std::vector<double>(n)};
      for (int i = 0; i < n; ++i)
        loud[0][i] = 4.0 * std::sin(0.3 * i + 0.2);
      Channels first{std::vector<double>(loud[0].begin(), loud[0].begin() + 1000)};
      Feed(p.lim, first);
      if (situation == 2) // a mode change pending at the clear
        p.lim.ApplySettings(Settings(way == Way::kTruePeak ? Way::kHiQuality : Way::kTruePeak, 0.f, -1.f));
      if (situation == 3) // fading back in at the clear
      {
        LimiterTestAccess::fade(p.lim).fadeGain = 0.4f;
        LimiterTestAccess::fade(p.lim).fadeWait = 0;
      }
      p.lim.ClearState();
      const int L = p.lim.LatencyInUseFrames();
      EXPECT_EQ(LimiterTestAccess::passThrough(p.lim), L);
      EXPECT_EQ(p.lim.MeterReductionDb(), 0.f);
      if (situation >= 1)
      {
        p.lim.SilenceLookahead();
      }
      Channels rest{std::vector<double>(loud[0].begin() + 1000, loud[0].end())};
      Feed(p.lim, rest, 64);
      if (situation == 0)
      {
        for (int i = 0; i < L; ++i)
          ASSERT_EQ(rest[0][i], static_cast<float>(loud[0][1000 + i - L])) << i;
        EXPECT_GT(std::fabs(rest[0][L / 2]), 1.0);
      }
      for (int i = situation == 0 ? L : 0; i < n - 1000; ++i)
        ASSERT_LE(std::fabs(rest[0][i]), p.lim.CeilingGain()) << Name(way) << " " << situation << " " << i;
      if (situation >= 1)
      {
        for (int i = 0; i < L; ++i)
          ASSERT_EQ(rest[0][i], 0.0) << situation << " " << i;
      }
      EXPECT_NE(rest[0][n - 1001], 0.0);
    }
}

// The pass-through frames are not counted in the reduction meter.
TEST(Limiter, PassThroughIsNotMetered)
{
  Prepared p(48000.0, Settings(Way::kHiQuality, 0.f, -1.f));
  Channels a{std::vector<double>(500, 0.1)};
  for (int i = 400; i < 500; ++i)
    a[0][i] = 8.0; // in the delay line at the clear
  Feed(p.lim, a);
  p.lim.ClearState();
  Channels b{std::vector<double>(p.lim.LatencyInUseFrames(), 0.1)};
  Feed(p.lim, b);
  EXPECT_EQ(p.lim.MeterReductionDb(), 0.f);
  EXPECT_EQ(b[0].back(), 8.0f);
}

// Counters near the top of their range: the arithmetic modulo 1024 carries on
// across the wrap with identical output, in the frame loop (where the monotonic
// queue runs) and in the block path (which keeps the queue's input by the frame
// count and rebuilds the queue when the frame loop takes over).
TEST(Limiter, CountersWrapWithoutChange)
{
  for (DspKernel kernel : {DspKernel::kReference, DspKernel::kAuto})
    for (Way way : kLookaheadWays)
    {
      Limiter a, b;
      for (Limiter* l : {&a, &b})
      {
        l->SetKernel(kernel);
        l->ApplySettings(Settings(way, -10.f, -1.f));
        l->Prepare(48000.0);
      }
      const uint32_t nearTop = 0xFFFFFFFFu - 1000u;
      SlidingMaximum& slidingMax = LimiterTestAccess::slidingMax(b);
      slidingMax.maxHead = slidingMax.maxTail = nearTop;
      slidingMax.sampleCount = nearTop - 5u;
      LimiterTestAccess::box(b).running.boxPos = nearTop + 3u;
      LimiterTestAccess::aheadPos(b) = nearTop + 11u;
      // Falling reductions: every frame adds a queue entry, so the tail wraps.
      Channels x{std::vector<double>(3000)};
      for (int i = 0; i < 3000; ++i)
        x[0][i] = (i % 2 ? 1.0 : -1.0) * (10.0 - 8.0 * (i % 700) / 700.0);
      Channels y = x;
      Feed(a, x);
      Feed(b, y);
      EXPECT_LT(slidingMax.sampleCount, 5000u);
      if (kernel == DspKernel::kReference)
      {
        EXPECT_LT(slidingMax.maxTail, 5000u);
      }
      for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(x[0][i], y[0][i]) << Name(way) << " " << DspKernelName(kernel) << " " << i;
      // A mode change hands the rest of the chunk to the frame loop: from the rebuilt queue.
      LimiterSettings other = Settings(way, -10.f, -1.f);
      other.ceilingDb = -1.5f;
      other.truePeak = !other.truePeak;
      other.hiQuality = !other.truePeak;
      a.ApplySettings(other);
      b.ApplySettings(other);
      Channels u{std::vector<double>(x[0].begin(), x[0].begin() + 2000)};
      Channels v = u;
      Feed(a, u);
      Feed(b, v);
      for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(u[0][i], v[0][i]) << Name(way) << " " << DspKernelName(kernel) << " after the change " << i;
    }
}

TEST(Limiter, SettingsAreSanitised)
{
  struct Case
  {
    float threshold, ceiling, expectThreshold, expectCeiling;
  };
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
    {nan, nan, 0.f, -2.f}, {inf, -inf, 0.f, -2.f}, {-45.f, 3.f, -30.f, 0.f}, {-7.5f, -0.5f, -7.5f, -0.5f}};
  for (const Case& c : cases)
  {
    Limiter lim;
    lim.ApplySettings(Settings(Way::kZeroLatency, c.threshold, c.ceiling));
    EXPECT_EQ(lim.Settings().thresholdDb, c.expectThreshold);
    EXPECT_EQ(lim.Settings().ceilingDb, c.expectCeiling);
  }
}

// One gain for both channels; one channel only reads and writes channel 0;
// more than two channels process the first two.
TEST(Limiter, ChannelsShareOneGain)
{
  for (Way way : kAllWays)
  {
    Prepared p(48000.0, Settings(way, 0.f, 0.f));
    Channels io{std::vector<double>(2000, 0.0), std::vector<double>(2000, 0.01)};
    for (int i = 1000; i < 2000; ++i)
      io[0][i] = 4.0 * (i % 2 ? 1 : -1);
    Feed(p.lim, io);
    EXPECT_NEAR(-Db(io[1][1999] / 0.01), -Db(std::fabs(io[0][1999]) / 4.0), 1e-3) << Name(way);
    EXPECT_GT(-Db(io[1][1999] / 0.01), 5.0);

    Prepared m(48000.0, Settings(way, 0.f, 0.f));
    std::vector<double> mono(300, 0.25);
    double* ch[1] = {mono.data()};
    m.lim.Process(ch, ch, 1, 300, nullptr);
    EXPECT_EQ(mono[299], 0.25);
    std::vector<double> c0(10, 0.5), c1(10, 0.5), c2(10, 7.0);
    double* three[3] = {c0.data(), c1.data(), c2.data()};
    m.lim.Process(three, three, 3, 10, nullptr);
    EXPECT_EQ(c2[9], 7.0); // untouched
    const std::vector<double> before = c0;
    m.lim.Process(three, three, 0, 10, nullptr);
    m.lim.Process(three, three, 2, 0, nullptr);
    EXPECT_EQ(c0, before);
  }
}

// The output meter: the sample peak, and while metering in the True Peak way
// the output's true peak; the inactive path meters its output but no reduction.
TEST(Limiter, OutputMeter)
{
  auto tone = [](int n) {
    Channels io{std::vector<double>(n)};
    for (int i = 0; i < n; ++i)
    {
      // True peak 0.5, samples at 0.354; a raised-cosine onset keeps it band-limited.
      const double e = std::min(1.0, i / 300.0);
      io[0][i] = 0.5 * (0.5 - 0.5 * std::cos(kPi * e)) * std::sin(kPi * i / 2.0 + kPi / 4.0);
    }
    return io;
  };
  for (bool meterOn : {false, true})
  {
    Prepared p(48000.0, Settings(Way::kTruePeak, 0.f, 0.f));
    p.lim.SetMeterOn(meterOn);
    Channels io = tone(2000);
    Feed(p.lim, io);
    EXPECT_NEAR(p.lim.MeterOutPeak(), meterOn ? 0.5 : 0.5 * std::sqrt(0.5), 1e-3) << meterOn;
    EXPECT_EQ(p.lim.MeterReductionDb(), 0.f);
    LimiterTestAccess::meterGrMax(p.lim) = 3.f;
    p.lim.TakeMeterOutPeak();
    Channels again = tone(1000);
    Feed(p.lim, again, kBlock, true);
    EXPECT_NEAR(p.lim.MeterOutPeak(), 0.5 * std::sqrt(0.5), 1e-6);
    EXPECT_EQ(p.lim.MeterReductionDb(), 3.f);
  }
}

} // namespace
