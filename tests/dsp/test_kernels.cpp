// Every block kernel this processor runs against the per-sample reference loop,
// sample by sample, at any rate, block size or channel count. The limiter's
// reduction is the reference's to the bit: its levels decide holds and releases.
// The vector exponential and logarithm round their last bits differently from the
// standard library's, so samples (and the output peak) agree to a few units in the
// last place: well within the tolerances below, and far from what a contracted
// multiply-add moves.
#include "dsp/DspKernel.h"
#include "dsp/GlueProcessor.h"
#include "dsp/Limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "support/Signals.h"

namespace {

using testsupport::kPi;
using testsupport::Signal;

constexpr double kGlueTolerance = 1e-14;   // about 50 units in the last place at full scale
constexpr double kLimiterTolerance = 1e-6; // the limiter's float samples: 8 units at full scale

uint64_t gSeed = 0;
double Noise()
{
  gSeed = gSeed * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<double>(gSeed >> 11) / 9007199254740992.0 * 2.0 - 1.0;
}

// Programme-like material: a bass line, chords, noise bursts as drums, and one
// loud inter-sample peak pattern near the end.
Signal Music(double rate, double seconds)
{
  gSeed = 7;
  const int n = static_cast<int>(rate * seconds);
  Signal s(2, std::vector<double>(static_cast<size_t>(n)));
  double env = 0.0;
  for (int i = 0; i < n; ++i)
  {
    const double t = i / rate;
    if (i % static_cast<int>(rate * 0.25) == 0)
      env = 1.0;
    env *= std::exp(-1.0 / (0.03 * rate));
    const double bass = 0.4 * std::sin(2 * kPi * 55.0 * t) * (0.6 + 0.4 * std::sin(2 * kPi * 0.5 * t));
    const double chord = 0.15 * (std::sin(2 * kPi * 440.0 * t) + std::sin(2 * kPi * 554.4 * t + 1.0) +
                                 std::sin(2 * kPi * 659.3 * t + 2.0));
    const double drum = env * 0.8 * Noise();
    double l = bass + chord + drum, r = bass - 0.5 * chord + 0.7 * drum;
    if (t > 0.8 * seconds)
    {
      l = 0.9 * std::sin(kPi / 2 * i + kPi / 4);
      r = -l;
    }
    s[0][static_cast<size_t>(i)] = l;
    s[1][static_cast<size_t>(i)] = r;
  }
  return s;
}

// Full-band noise driven 12 dB into a hard clip at full scale.
Signal Clipped(double rate, double seconds)
{
  gSeed = 11;
  const int n = static_cast<int>(rate * seconds);
  Signal s(2, std::vector<double>(static_cast<size_t>(n)));
  for (auto& ch : s)
    for (double& v : ch)
      v = std::clamp(4.0 * Noise(), -1.0, 1.0);
  return s;
}

// The clipped noise with a few frames beyond float range (and at its edge),
// NaN and infinities, subnormal and exactly zero stretches: the limiter's edge paths.
Signal Extreme(double rate, double seconds)
{
  Signal s = Clipped(rate, seconds);
  const size_t n = s[0].size();
  for (size_t i = n / 4; i < n / 4 + 3; ++i)
    s[0][i] = -3.0e38, s[1][i] = 1e39;
  const double edge = std::numeric_limits<float>::max();
  const double odd[][2] = {{edge, -edge},
                           {std::nextafter(edge, 1e300), -std::nextafter(edge, 1e300)},
                           {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()},
                           {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::quiet_NaN()}};
  for (size_t k = 0; k < std::size(odd); ++k)
    for (int c = 0; c < 2; ++c)
      s[static_cast<size_t>(c)][n / 3 + 5 * k] = odd[k][c];
  for (size_t i = n / 2; i < n / 2 + 400 && i < n; ++i)
    s[0][i] = 1e-41, s[1][i] = 0.0;
  return s;
}

// Runs process(blockPointers, frames) over the signal in blocks of `block`.
Signal Render(Signal s, int channels, int block, const std::function<void(double* const*, int)>& process)
{
  s.resize(static_cast<size_t>(channels));
  const int n = static_cast<int>(s[0].size());
  for (int pos = 0; pos < n; pos += block)
  {
    double* ch[2] = {s[0].data() + pos, s[static_cast<size_t>(channels - 1)].data() + pos};
    process(ch, std::min(block, n - pos));
  }
  return s;
}

double MaxDifference(const Signal& a, const Signal& b)
{
  double d = 0.0;
  for (size_t c = 0; c < a.size(); ++c)
    for (size_t i = 0; i < a[c].size(); ++i)
    {
      const double e = std::fabs(a[c][i] - b[c][i]);
      d = std::isnan(e) ? INFINITY : std::max(d, e);
    }
  return d;
}

// The block kernels of a stage whose fastest build is `best` that this processor runs.
std::vector<DspKernel> FastKernels(DspKernel best = DspKernel::kAvx2)
{
  std::vector<DspKernel> k;
  for (DspKernel x : {DspKernel::kBaseline, DspKernel::kAvx2, DspKernel::kAvx512})
    if (x <= best && DspKernelAvailable(x))
      k.push_back(x);
  return k;
}

struct Case
{
  double rate;
  int block;
  int channels;
};

// 768 kHz: the longest look-ahead, where the limiter's chunks are shortest;
// 31 to 33 frames: a settings tick, less and more.
const Case kCases[] = {
  {44100, 256, 2}, {48000, 1, 2},  {48000, 7, 1},    {48000, 8192, 2},  {96000, 7, 2},  {48000, 31, 2},
  {48000, 32, 1},  {48000, 33, 2}, {192000, 256, 1}, {384000, 8192, 2}, {384000, 1, 1}, {768000, 8192, 2},
};

TEST(DspKernels, ResolveToWhatTheProcessorRuns)
{
  EXPECT_TRUE(DspKernelAvailable(DspKernel::kBaseline));
  EXPECT_EQ(ResolveDspKernel(DspKernel::kReference), DspKernel::kReference);
  const DspKernel best = ResolveDspKernel(DspKernel::kAuto);
  EXPECT_EQ(best, DspKernelAvailable(DspKernel::kAvx2) ? DspKernel::kAvx2 : DspKernel::kBaseline);
  // A stage without an AVX-512 build never gets it, even when asked for it.
  EXPECT_EQ(ResolveDspKernel(DspKernel::kAvx512), best);
  const DspKernel wide = ResolveDspKernel(DspKernel::kAuto, DspKernel::kAvx512);
  EXPECT_EQ(wide, DspKernelAvailable(DspKernel::kAvx512) ? DspKernel::kAvx512 : best);
  EXPECT_EQ(ResolveDspKernel(DspKernel::kAvx2, DspKernel::kAvx512), best);
  for (int i = 0; i < kNumDspKernels; ++i)
    EXPECT_EQ(DspKernelFromName(DspKernelName(static_cast<DspKernel>(i))), static_cast<DspKernel>(i));
  EXPECT_EQ(DspKernelFromName("sse9"), DspKernel::kAuto);
  EXPECT_EQ(DspKernelFromName(nullptr), DspKernel::kAuto);
}

// Amount 100 and 200, Width on and off, and an Amount automated down to 0 (the
// fade into idle) and back up mid-signal.
TEST(DspKernels, GlueMatchesTheReference)
{
  struct Setting
  {
    const char* name;
    double amount;
    bool width;
    bool toIdleAndBack;
  };
  const Setting settings[] = {{"amount-100", 100, true, false},
                              {"amount-200", 200, true, false},
                              {"width-off", 150, false, false},
                              {"idle-and-back", 100, true, true}};
  for (const Case& c : kCases)
    for (const Signal& input : {Music(c.rate, 0.5), Clipped(c.rate, 0.25)})
      for (const Setting& s : settings)
      {
        auto run = [&](DspKernel k) {
          GlueProcessor g;
          g.SetKernel(k);
          g.SetAmountPercent(s.amount);
          g.SetWidthActive(s.width);
          g.Prepare(c.rate, c.channels);
          EXPECT_EQ(g.KernelInUse(), k);
          int done = 0;
          const int n = static_cast<int>(input[0].size());
          return Render(input, c.channels, c.block, [&](double* const* ch, int frames) {
            if (s.toIdleAndBack)
              g.SetAmountPercent(done < n / 3 ? s.amount : (done < 2 * n / 3 ? 0.0 : 200.0));
            g.Process(ch, frames);
            done += frames;
          });
        };
        const Signal reference = run(DspKernel::kReference);
        for (DspKernel k : FastKernels(DspKernel::kAvx512))
          EXPECT_LE(MaxDifference(run(k), reference), kGlueTolerance)
            << DspKernelName(k) << " " << s.name << " rate " << c.rate << " block " << c.block << " channels "
            << c.channels;
      }
}
// The block kernels keep the crossover in their own layout from block to block:
// through blocks of changing length, a Reset, the fade into idle and back, a new
// rate and a copy of the stage taken mid-signal, each still as the reference.
TEST(DspKernels, GlueCarriesItsStateAcrossBlocks)
{
  const int blocks[] = {1, 7, 31, 32, 33, 256};
  const Signal input = Music(48000, 0.5);
  const int n = static_cast<int>(input[0].size());
  for (int channels : {1, 2})
  {
    auto run = [&](DspKernel k) {
      GlueProcessor g;
      g.SetKernel(k);
      g.Prepare(48000, channels);
      Signal s = input;
      s.resize(static_cast<size_t>(channels));
      int step = 0;
      bool reset = false, prepared = false, copied = false;
      for (int pos = 0; pos < n; ++step)
      {
        const int frames = std::min(blocks[step % std::size(blocks)], n - pos);
        if (!reset && pos >= n / 5)
        {
          g.Reset();
          reset = true;
        }
        g.SetAmountPercent(pos >= 2 * n / 5 && pos < 3 * n / 5 ? 0.0 : 100.0);
        if (!prepared && pos >= 3 * n / 5)
        {
          g.Prepare(96000, channels);
          prepared = true;
        }
        if (!copied && pos >= 4 * n / 5)
        {
          const GlueProcessor copy = g;
          g = GlueProcessor();
          g = copy;
          copied = true;
        }
        double* ch[2] = {s[0].data() + pos, s[static_cast<size_t>(channels - 1)].data() + pos};
        g.Process(ch, frames);
        pos += frames;
      }
      return s;
    };
    const Signal reference = run(DspKernel::kReference);
    for (DspKernel k : FastKernels(DspKernel::kAvx512))
      EXPECT_LE(MaxDifference(run(k), reference), kGlueTolerance) << DspKernelName(k) << " channels " << channels;
  }
}

// Each way of working with the meters on, a threshold and ceiling glide,
// switches between the ways mid-signal (the mode-change fade), and the stage
// switched off for a while. The dry output and the meters must agree as well.
TEST(DspKernels, LimiterMatchesTheReference)
{
  struct Setting
  {
    const char* name;
    bool hiQuality, truePeak, switching, offInTheMiddle;
  };
  const Setting settings[] = {{"plain", false, false, false, false},
                              {"hi-quality", true, false, false, false},
                              {"true-peak", false, true, false, false},
                              {"switching", false, false, true, false},
                              {"true-peak-off-in-the-middle", false, true, false, true},
                              {"plain-off-in-the-middle", false, false, false, true}};
  for (const Case& c : kCases)
    for (const Signal& input : {Music(c.rate, 0.5), Extreme(c.rate, 0.25)})
      for (const Setting& s : settings)
      {
        auto run = [&](DspKernel k, std::vector<float>& meters) {
          Limiter lim;
          lim.SetKernel(k);
          LimiterSettings ls;
          ls.thresholdDb = -6.f;
          ls.ceilingDb = -1.f;
          ls.hiQuality = s.hiQuality;
          ls.truePeak = s.truePeak;
          lim.ApplySettings(ls);
          lim.Prepare(c.rate);
          EXPECT_EQ(lim.KernelInUse(), k);
          const int n = static_cast<int>(input[0].size());
          Signal dry(2, std::vector<double>(input[0].size()));
          int done = 0;
          Signal out = Render(input, c.channels, c.block, [&](double* const* ch, int frames) {
            const int third = done * 3 / n;
            if (!s.offInTheMiddle) // off, it runs settled
            {
              ls.thresholdDb = third == 1 ? -12.f : -6.f;
              ls.ceilingDb = third == 2 ? -3.f : -1.f;
            }
            if (s.switching)
            {
              ls.hiQuality = third == 1;
              ls.truePeak = third == 2;
            }
            lim.ApplySettings(ls);
            lim.SetMeterOn(true);
            double* d[2] = {dry[0].data() + done, dry[1].data() + done};
            if (s.offInTheMiddle && third == 1)
              lim.ProcessInactive(ch, ch, c.channels, frames, d);
            else
              lim.Process(ch, ch, c.channels, frames, d);
            meters.push_back(lim.TakeMeterReductionDb());
            meters.push_back(lim.TakeMeterOutPeak());
            done += frames;
          });
          dry.resize(static_cast<size_t>(c.channels));
          out.insert(out.end(), dry.begin(), dry.end());
          return out;
        };
        std::vector<float> referenceMeters;
        const Signal reference = run(DspKernel::kReference, referenceMeters);
        for (DspKernel k : FastKernels())
        {
          std::vector<float> meters;
          const Signal out = run(k, meters);
          const std::string where = std::string(DspKernelName(k)) + " " + s.name + " rate " + std::to_string(c.rate) +
                                    " block " + std::to_string(c.block) + " channels " + std::to_string(c.channels);
          EXPECT_LE(MaxDifference(out, reference), kLimiterTolerance) << where;
          ASSERT_EQ(meters.size(), referenceMeters.size());
          size_t reductionsDiffering = 0;
          double peakDifference = 0.0;
          for (size_t i = 0; i < meters.size(); i += 2)
          {
            reductionsDiffering += meters[i] != referenceMeters[i];
            peakDifference =
              std::max(peakDifference, std::fabs(static_cast<double>(meters[i + 1] - referenceMeters[i + 1])));
          }
          EXPECT_EQ(reductionsDiffering, 0u) << where;
          EXPECT_LE(peakDifference, kLimiterTolerance) << where;
        }
      }
}
} // namespace
