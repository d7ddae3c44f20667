/*
 * Checks a three-band compressor and saturator, from its crossover and tables to its behaviour
 * while settings change. Steady tones and impulses are compared with filter magnitudes and a knee
 * formula written out again here, and smoothing is compared with exact exponentials. The tests
 * look inside the processor because much of what matters, such as gain reduction, wet share and
 * tick position, cannot be read off the output alone. Amount is smoothed per sample, while new
 * band targets are read on 32-sample ticks, so many tests count samples exactly.
 */
#include "dsp/GlueProcessor.h"
#include "dsp/GlueTuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "support/Signals.h"

// The band, smoothing and fade state the tests check against closed forms.
struct GlueTestAccess
{
  // The accessors return references and are also used for writing: one test plants stale detector
  // values and another steps the Amount without its glide. Such writes bypass the setters and
  // their checks.
  static auto& config(GlueProcessor& g) { return g.config; }
  static auto& crossover(GlueProcessor& g) { return g.crossover; }
  static auto& sideChain(GlueProcessor& g) { return g.sideChain; }
  static auto& bands(GlueProcessor& g) { return g.bands; }
  static auto& sampleRate(GlueProcessor& g) { return g.sampleRate; }
  static auto& channels(GlueProcessor& g) { return g.channels; }
  static auto& amountTarget(GlueProcessor& g) { return g.amountTarget; }
  static auto& amount(GlueProcessor& g) { return g.amount; }
  static auto& wetStep(GlueProcessor& g) { return g.wetStep; }
  static auto& tick(GlueProcessor& g) { return g.tick; }
  static auto& idle(GlueProcessor& g) { return g.idle; }
  static auto& fresh(GlueProcessor& g) { return g.fresh; }
  static auto& wet(GlueProcessor& g) { return g.wet; }
};

namespace {

using testsupport::Db;
using testsupport::kPi;
using testsupport::Noise;
using testsupport::Sine;

using cd = std::complex<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Works in place and passes two pointers whatever the processor was prepared for. Processor state
// carries over between blocks, and the last one may be short: 5000 samples in blocks of 300 end
// with one of 200.
void RunStereo(GlueProcessor& g, std::vector<double>& l, std::vector<double>& r, int block = 256)
{
  for (size_t pos = 0; pos < l.size(); pos += static_cast<size_t>(block))
  {
    const int n = static_cast<int>(std::min(l.size() - pos, static_cast<size_t>(block)));
    double* ch[2] = {l.data() + pos, r.data() + pos};
    g.Process(ch, n);
  }
}

void RunMono(GlueProcessor& g, std::vector<double>& x, int block = 256)
{
  // RunStereo needs a second buffer, so a silent one is supplied and dropped afterwards. Use this
  // with a processor prepared for one channel; otherwise the silence would take part as the right
  // channel.
  std::vector<double> unused(x.size(), 0.0);
  RunStereo(g, x, unused, block);
}

// Magnitudes of one fourth-order Linkwitz-Riley half (two Butterworth sections)
// through the prewarped bilinear map: 1 / (1 + W^4) and W^4 / (1 + W^4).
double Warp(double f, double fc, double fs) { return std::tan(kPi * f / fs) / std::tan(kPi * fc / fs); }
double Lr4Low(double f, double fc, double fs)
{
  // At the crossover W is 1, so both halves are 0.5, or -6.02 dB. At W = 2 the low half is down to
  // 1 / 17, about -24.6 dB. The two magnitudes add up to 1 at each frequency.
  const double w4 = std::pow(Warp(f, fc, fs), 4.0);
  return 1.0 / (1.0 + w4);
}
double Lr4High(double f, double fc, double fs)
{
  const double w4 = std::pow(Warp(f, fc, fs), 4.0);
  return w4 / (1.0 + w4);
}

// The cookbook's high shelf (analog prototype through the same map).
double HighShelfMagnitude(double f, double f0, double q, double gainDb, double fs)
{
  const double A = std::pow(10.0, gainDb / 40.0);
  const cd s(0.0, Warp(f, f0, fs));
  const double r = std::sqrt(A) / q;
  return std::abs(A * (A * s * s + r * s + 1.0) / (s * s + r * s + A));
}

// Soft-knee gain computer, written out from its definition.
double KneeOvershoot(double over, double knee)
{
  // This case must come first. With a knee of 0 and an overshoot of 0, the two range checks below
  // both fail and the last line would compute 0 / 0.
  if (knee <= 0.0)
    return std::max(0.0, over);
  if (over < -knee / 2.0)
    return 0.0;
  if (over > knee / 2.0)
    return over;
  // The parabola meets both straight parts without a step. With a 40 dB knee it gives 0 at -20, 20
  // * 20 / 80 = 5 at the threshold, and 40 * 40 / 80 = 20 at +20, where it joins the line.
  return (over + knee / 2.0) * (over + knee / 2.0) / (2.0 * knee);
}

// The Amount is set before Prepare so that the processor starts settled on it. In the other order
// it would first have to glide there.
GlueProcessor Prepared(double fs, int channels, double amount)
{
  GlueProcessor g;
  g.SetAmountPercent(amount);
  g.Prepare(fs, channels);
  return g;
}
} // namespace

// The three bands sum to an all-pass: flat magnitude 20 Hz .. 20 kHz; each band
// has its Linkwitz-Riley shape (-6.02 dB at its crossovers).
TEST(GlueCrossover, BandsSumFlatAndHaveTheirShapes)
{
  for (double fs : {44100.0, 48000.0, 96000.0})
  {
    GlueProcessor g = Prepared(fs, 2, 100.0);
    // This is a copy of channel 0's crossover, so the impulse tests the splitter alone, without
    // compression or saturation, and leaves g as it was.
    ThreeWayCrossover x = GlueTestAccess::crossover(g)[0];
    const int n = 1 << 15;
    std::vector<double> h[3];
    for (auto& v : h)
      v.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
      // Split advances the filter state by one sample, so it must run exactly once per sample,
      // with all three bands taken from the same call.
      const auto b = x.Split(i == 0 ? 1.0 : 0.0);
      for (int k = 0; k < 3; ++k)
        h[k][static_cast<size_t>(i)] = b[static_cast<size_t>(k)];
    }
    for (int fi = 0; fi <= 30; ++fi)
    {
      const double f = 20.0 * std::pow(1000.0, fi / 30.0);
      cd band[3];
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < n; ++i)
          band[k] += h[k][static_cast<size_t>(i)] * std::polar(1.0, -2.0 * kPi * f * i / fs);
      // The bands are added as complex values, so their phases must agree as well. The low band
      // therefore has to carry the phase shift of the 2700 Hz split too, although its own
      // magnitude, checked next, does not reveal it.
      EXPECT_NEAR(Db(std::abs(band[0] + band[1] + band[2])), 0.0, 1e-7) << fs << " " << f;
      EXPECT_NEAR(std::abs(band[0]), Lr4Low(f, 157.0, fs), 1e-7) << f;
      EXPECT_NEAR(std::abs(band[1]), Lr4High(f, 157.0, fs) * Lr4Low(f, 2700.0, fs), 1e-7) << f;
      EXPECT_NEAR(std::abs(band[2]), Lr4High(f, 157.0, fs) * Lr4High(f, 2700.0, fs), 1e-7) << f;
    }
    // Checks the reference formula itself: at its own corner the warped ratio is 1 and the result
    // must be one half.
    EXPECT_NEAR(Lr4Low(157.0, 157.0, fs), 0.5, 1e-15);
  }
}

// Starting at Amount 0 puts the processor straight into idle, where samples are left alone.
// Equality is exact, because passing them through the crossover would alter their phase.
TEST(GlueProcessor, AmountZeroIsIdleAndBitExact)
{
  GlueProcessor g = Prepared(48000.0, 2, 0.0);
  EXPECT_TRUE(GlueTestAccess::idle(g));
  EXPECT_EQ(GlueTestAccess::wet(g), 0.0);
  auto l = Noise(5000, 1, 0.5), r = Noise(5000, 2, 0.5);
  const auto l0 = l, r0 = r;
  RunStereo(g, l, r, 300);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
  EXPECT_TRUE(GlueTestAccess::idle(g));
  for (const auto& b : GlueTestAccess::bands(g))
    EXPECT_EQ(b.grDb, 0.0);
}

// From 100 % to 0: 20 ms glide of the Amount, then a 10 ms fade once it is below
// 0.05, then idle with the rest of the block untouched. Back up: restart with
// cleared detectors, Amount from 0, wet from 0 over 10 ms.
TEST(GlueProcessor, FallToIdleAndRestart)
{
  const double fs = 48000.0;
  // The Amount moves by this fraction of the remaining distance on each sample. One time constant
  // is 960 samples, so c is about 0.00104.
  const double c = 1.0 - std::exp(-1.0 / (0.02 * fs));
  GlueProcessor g = Prepared(fs, 2, 100.0);
  auto l = Noise(4800, 3, 0.5), r = Noise(4800, 4, 0.5);
  RunStereo(g, l, r);
  EXPECT_EQ(GlueTestAccess::amount(g), 100.0);

  g.SetAmountPercent(0.0);
  l = Noise(960, 5, 0.5);
  r = Noise(960, 6, 0.5);
  RunStereo(g, l, r);
  EXPECT_NEAR(GlueTestAccess::amount(g), 100.0 * std::exp(-1.0), 1e-9); // one time constant
  EXPECT_FALSE(GlueTestAccess::idle(g));

  // Index (within the next call) of the first sample whose Amount is below 0.05.
  const int start = static_cast<int>(std::ceil(std::log(0.05 / GlueTestAccess::amount(g)) / std::log(1.0 - c))) - 1;
  const int n = 20000;
  l = Noise(n, 7, 0.5);
  r = Noise(n, 8, 0.5);
  const auto l0 = l, r0 = r;
  double* ch[2] = {l.data(), r.data()};
  // All 20000 samples go through in one call, so the switch to idle falls inside a block. This
  // checks that the samples after it are left alone even though the block began while active.
  g.Process(ch, n);
  EXPECT_TRUE(GlueTestAccess::idle(g));
  EXPECT_EQ(GlueTestAccess::wet(g), 0.0);
  // Walks back from the end to just after the last sample that was changed, expected near 6336 +
  // 480 = 6816. The bounds leave a few samples of slack because at a tiny wet share the output can
  // round to the input.
  int untouched = n;
  while (untouched > 0 && l[static_cast<size_t>(untouched - 1)] == l0[static_cast<size_t>(untouched - 1)] &&
         r[static_cast<size_t>(untouched - 1)] == r0[static_cast<size_t>(untouched - 1)])
    --untouched;
  // The fade takes 480 samples (10 ms) after the start.
  EXPECT_GE(untouched, start + 478);
  EXPECT_LE(untouched, start + 481);
  EXPECT_NE(l[static_cast<size_t>(start + 100)], l0[static_cast<size_t>(start + 100)]);

  // Restart.
  g.SetAmountPercent(100.0);
  l = Noise(240, 9, 0.5);
  r = Noise(240, 10, 0.5);
  RunStereo(g, l, r);
  EXPECT_FALSE(GlueTestAccess::idle(g));
  // The wet share grows by 1 / 480 per sample, so 240 samples give exactly half. Over the same
  // stretch the Amount has only reached 100 * (1 - exp(-0.25)), about 22.1.
  EXPECT_NEAR(GlueTestAccess::wet(g), 0.5, 1e-12);
  EXPECT_NEAR(GlueTestAccess::amount(g), 100.0 * (1.0 - std::pow(1.0 - c, 240.0)), 1e-9);
  l = Noise(240, 11, 0.5);
  r = Noise(240, 12, 0.5);
  RunStereo(g, l, r);
  EXPECT_NEAR(GlueTestAccess::wet(g), 1.0, 1e-12);

  // Restarting clears the detectors: the first restart sample sees no history.
  GlueProcessor h = Prepared(fs, 1, 0.0);
  // Leftover detector values are planted while the processor is idle. The silent sample that
  // follows must read exactly 0; without the clearing, the old peak of 5 would merely have decayed
  // a little and would hold the gain down.
  GlueTestAccess::bands(h)[1].peak = 5.0;
  GlueTestAccess::bands(h)[1].grDb = -9.0;
  h.SetAmountPercent(50.0);
  std::vector<double> one(1, 0.0);
  RunMono(h, one);
  EXPECT_EQ(GlueTestAccess::bands(h)[1].peak, 0.0);
  EXPECT_EQ(GlueTestAccess::bands(h)[1].grDb, 0.0);
  // The first sample after a restart already takes one wet step, so the fade begins at 1 / 480 and
  // not at 0.
  EXPECT_NEAR(GlueTestAccess::wet(h), 1.0 / 480.0, 1e-15);
}

TEST(GlueProcessor, AmountReadsTablePoints)
{
  // Rows of the Amount tables, as published.
  const double midThreshold[17] = {-31,   -31,   -30,   -29.5, -29,   -28.5, -28,   -27.5, -27,
                                   -26.5, -26.5, -25.5, -25,   -24.5, -23.5, -23.5, -22};
  // The knee does not rise at each step: it goes from 29 back to 28 and later from 34 to 33. These
  // dips are part of the expected data and must not be smoothed out.
  const double midKnee[17] = {19, 19, 22, 23, 24, 25, 26, 27, 28, 29, 28, 30, 31, 32, 34, 33, 36};
  const double highSlope[17] = {0,        0.055308, 0.107983, 0.159479, 0.208406, 0.256444,
                                0.302315, 0.347524, 0.390843, 0.429196, 0.465993, 0.502692,
                                0.537997, 0.573273, 0.607315, 0.64135,  0.674336};
  const double lowGain[17] = {0,        0.371426, 0.744789, 1.114648, 1.469763, 1.82206,  2.160777, 2.497243, 2.821138,
                              2.998945, 3.169366, 3.339198, 3.503175, 3.666702, 3.824701, 3.982372, 4.134811};
  // Above 100 % the mix passes 1. GlueSaturate must cope with that, since the dry share 1 - mix
  // then becomes negative.
  const double midMix[17] = {0,       0.110941, 0.222604, 0.339617, 0.459247, 0.586108, 0.716917, 0.856231, 1,
                             1.00156, 1.001756, 1.001923, 1.001968, 1.002029, 1.002037, 1.002016, 1.002035};
  const double highLift[17] = {0,        0.441011, 0.857431, 1.26106,  1.640773, 2.010324, 2.359276, 2.700056, 3.022861,
                               3.714939, 4.398945, 5.039975, 5.593547, 6.147646, 6.70056,  7.254,    7.806272};
  for (int j = 0; j < 17; ++j)
  {
    // The table points lie 12.5 apart, so j = 8 is Amount 100 and j = 16 is 200. At these points
    // the lookup must return the stored number with no interpolation error, hence the exact
    // comparisons.
    GlueProcessor g = Prepared(48000.0, 2, 12.5 * j);
    EXPECT_EQ(GlueTestAccess::bands(g)[1].thresholdDb, midThreshold[j]) << j;
    EXPECT_EQ(GlueTestAccess::bands(g)[1].kneeDb, midKnee[j]) << j;
    EXPECT_EQ(GlueTestAccess::bands(g)[2].slope, highSlope[j]) << j;
    // Gains are stored in dB but held as linear factors: at j = 8, 2.821138 dB becomes about
    // 1.384. The conversion rounds, so a small tolerance replaces the exact comparison here.
    EXPECT_NEAR(GlueTestAccess::bands(g)[0].gainTarget, std::pow(10.0, lowGain[j] / 20.0), 1e-15) << j;
    EXPECT_EQ(GlueTestAccess::bands(g)[1].saturationMixTarget, midMix[j]) << j;
    EXPECT_NEAR(GlueTestAccess::bands(g)[2].sideTarget, std::pow(10.0, highLift[j] / 20.0), 1e-15) << j;
    EXPECT_EQ(GlueTestAccess::bands(g)[0].gain, GlueTestAccess::bands(g)[0].gainTarget); // a reset jumps to the targets
    for (int t = 0; t < kNumGlueTables; ++t)
      for (int b = 0; b < kGlueBands; ++b)
        EXPECT_EQ(GlueTableLookup(kGlueTuning.table[t][b], 12.5 * j), kGlueTuning.table[t][b][j]);
  }
  const auto& row = kGlueTuning.table[kGlueSlope][1];
  // 106.25 / 12.5 is 8.5, halfway between points 8 and 9, so linear interpolation must return
  // their mean.
  EXPECT_NEAR(GlueTableLookup(row, 106.25), 0.5 * (row[8] + row[9]), 1e-15);
  EXPECT_EQ(GlueTableLookup(row, 250.0), row[16]);
  EXPECT_EQ(GlueTableLookup(row, -5.0), row[0]);
  // In C++, converting NaN or infinity to an integer index is undefined, so the lookup has to
  // settle them first. Positive infinity reads the last point, while NaN and negative infinity
  // read the first.
  EXPECT_EQ(GlueTableLookup(row, kInf), row[16]);
  EXPECT_EQ(GlueTableLookup(row, kNaN), row[0]);
  EXPECT_EQ(GlueTableLookup(row, -kInf), row[0]);
}

// Width off: the side factor glides to 1 with the 5 ms band smoothing from the
// next 32-sample tick on.
TEST(GlueProcessor, WidthOffGlidesTheSideFactor)
{
  const double fs = 48000.0;
  const double b = 1.0 - std::exp(-1.0 / (0.005 * fs));
  GlueProcessor g = Prepared(fs, 2, 200.0);
  const double lifted = std::pow(10.0, 7.806272 / 20.0);
  EXPECT_NEAR(GlueTestAccess::bands(g)[2].side, lifted, 1e-12);
  // Five samples stop inside a tick and the 27 after the switch complete its 32. The side factor
  // must not move during those 27, which shows that the setting is read only at the next tick.
  auto l = Noise(5, 13, 0.5), r = Noise(5, 14, 0.5);
  RunStereo(g, l, r);
  g.SetWidthActive(false);
  l = Noise(27, 15, 0.5);
  r = Noise(27, 16, 0.5);
  RunStereo(g, l, r);
  EXPECT_NEAR(GlueTestAccess::bands(g)[2].side, lifted, 1e-12);
  l = Noise(100, 17, 0.5);
  r = Noise(100, 18, 0.5);
  RunStereo(g, l, r);
  EXPECT_EQ(GlueTestAccess::bands(g)[2].sideTarget, 1.0);
  // All 100 samples of the new tick stretch are smoothed, leaving exp(-100 / 240), about 0.659, of
  // the way to go. The factor thus falls from 2.456 to about 1.96.
  EXPECT_NEAR(GlueTestAccess::bands(g)[2].side, 1.0 + (lifted - 1.0) * std::pow(1.0 - b, 100.0), 1e-12);
  EXPECT_NEAR(GlueTestAccess::bands(g)[1].side,
              1.0 + (std::pow(10.0, 5.229869 / 20.0) - 1.0) * std::pow(1.0 - b, 100.0), 1e-12);
}

// Mono: only channel 0 is written, and the result equals stereo processing of
// two identical channels (the detector sees the band itself, no side scaling).
TEST(GlueProcessor, MonoWritesOnlyTheFirstChannel)
{
  GlueProcessor mono = Prepared(48000.0, 1, 150.0);
  GlueProcessor st = Prepared(48000.0, 2, 150.0);
  EXPECT_EQ(GlueTestAccess::channels(mono), 1);
  auto x = Noise(3000, 19, 2.0);
  auto sentinel = Noise(3000, 20, 0.5);
  const auto sentinel0 = sentinel;
  // The stereo inputs are copied before the mono run overwrites x. Identical channels have no
  // difference signal, so the side lift at 150 % has nothing to act on and both runs must match
  // bit for bit.
  auto l = x, r = x;
  RunStereo(mono, x, sentinel, 128);
  RunStereo(st, l, r, 128);
  EXPECT_EQ(sentinel, sentinel0);
  EXPECT_EQ(x, l);
  EXPECT_EQ(l, r);
  EXPECT_NE(x, Noise(3000, 19, 2.0));
}

// Low band: the gain reduction of a steady sine follows the 40 dB soft knee
// around -7.5 dB; after a drop it releases with the 2 dB/s fall of the peak hold.
TEST(GlueProcessor, LowBandKneeAndRelease)
{
  const double fs = 48000.0, f = 40.0;
  const double slope = 0.200953, threshold = -7.5, knee = 40.0; // Amount 100
  const double bandGain = Lr4Low(f, 157.0, fs);
  const int cycle = static_cast<int>(fs / f);
  // The levels cover each part of the knee. At -30 dB the overshoot is about -22.5, below the
  // knee, so nothing is reduced; -10 and 0 dB fall inside it; 14 dB gives about 21.5, past the
  // upper edge, and a reduction near 4.31 dB.
  for (double levelDb : {-30.0, -10.0, 0.0, 14.0})
  {
    GlueProcessor g = Prepared(fs, 1, 100.0);
    auto x = Sine(2 * 48000, f, fs, std::pow(10.0, levelDb / 20.0));
    double deepest = 0.0;
    for (size_t pos = 0; pos < x.size(); ++pos)
    {
      // One sample per call makes the reduction readable after each of them. The deepest value
      // over the last two cycles of 1200 samples is kept, so the result does not depend on where
      // in its cycle the tone ends.
      double* ch[1] = {x.data() + pos};
      g.Process(ch, 1);
      if (pos + 2 * static_cast<size_t>(cycle) >= x.size())
        deepest = std::min(deepest, GlueTestAccess::bands(g)[0].grDb);
    }
    const double over = levelDb + Db(bandGain) - threshold;
    EXPECT_NEAR(deepest, -slope * KneeOvershoot(over, knee), 0.002) << levelDb;
  }

  GlueProcessor g = Prepared(fs, 1, 100.0);
  auto loud = Sine(2 * 48000, f, fs, std::pow(10.0, 14.0 / 20.0));
  RunMono(g, loud);
  // The held peak is read before the level drops, because the release is predicted from it.
  const double peakDb = Db(GlueTestAccess::bands(g)[0].peak);
  int at = 2 * 48000;
  for (double seconds : {0.5, 1.0, 3.0})
  {
    // The times count from the drop, not from the previous check, so only the missing part is run:
    // 24000, 24000 and then 96000 samples. Passing at to Sine continues the tone from where it
    // stopped.
    const int n = static_cast<int>(seconds * fs) - (at - 2 * 48000);
    auto quiet = Sine(n, f, fs, std::pow(10.0, -30.0 / 20.0), at);
    RunMono(g, quiet);
    at += n;
    // The held peak falls by 2 dB per second, so after 3 s it is 6 dB lower. The quiet tone at -30
    // dB is still far beneath it and does not affect the result.
    const double over = peakDb - 2.0 * seconds - threshold;
    EXPECT_NEAR(GlueTestAccess::bands(g)[0].grDb, -slope * KneeOvershoot(over, knee), 0.01) << seconds;
  }
}

// High band: the detector is lifted by the 12 dB shelf above 6 kHz and the
// knee is hard.
TEST(GlueProcessor, HighBandDetectorShelfAndHardKnee)
{
  const double fs = 48000.0, f = 15000.0;
  const double slope = 0.390843, threshold = -17.0; // Amount 100
  // The magnitudes of the shelf and of both high-pass splits multiply, then convert to dB. This is
  // the level the detector sees relative to the input at 15 kHz.
  const double detectorGain =
    Db(HighShelfMagnitude(f, 6000.0, std::sqrt(0.5), 12.0, fs) * Lr4High(f, 157.0, fs) * Lr4High(f, 2700.0, fs));
  EXPECT_GT(detectorGain, 11.0);
  for (double overDb : {-2.0, 0.5, 3.0, 8.0})
  {
    GlueProcessor g = Prepared(fs, 2, 100.0);
    // Works backwards from the wanted overshoot to the input amplitude, so that the detector ends
    // up overDb away from the threshold.
    const double amp = std::pow(10.0, (threshold + overDb - detectorGain) / 20.0);
    auto l = Sine(48000, f, fs, amp), r = l;
    RunStereo(g, l, r);
    double sum = 0.0;
    const int tail = 4800;
    for (int i = 0; i < tail; ++i)
    {
      // At 48 kHz a 15 kHz cycle lasts only 3.2 samples, so samples land at varying points of the
      // wave and the reduction can ripple. The mean over 4800 samples is compared instead of a
      // single reading. The start index 48000 + i keeps the tone continuous.
      auto a = Sine(1, f, fs, amp, 48000 + i), b = a;
      RunStereo(g, a, b, 1);
      sum += GlueTestAccess::bands(g)[2].grDb;
    }
    const double expected = -slope * std::max(0.0, overDb);
    EXPECT_NEAR(sum / tail, expected, 0.03) << overDb;
    if (overDb < 0.0)
    {
      // Below a hard knee the reduction must be exactly 0, whereas a soft knee would already act
      // slightly at 2 dB under the threshold.
      EXPECT_EQ(GlueTestAccess::bands(g)[2].grDb, 0.0);
    }
  }
}

// Each band's reduction deepens towards a new target with the band's attack time
// (Low 0.25 ms, Mid at once, High 1 ms): under a steady tone the slope steps at a
// settings tick (Amount 50 to 150), and the distance left to the new reduction
// shrinks as exp(-t / attack).
TEST(GlueProcessor, ReductionAttacksWithEachBandsTime)
{
  const double fs = 48000.0;
  struct Case
  {
    int band;
    double freq, amp, attackMs;
  } cases[] = {{0, 40.0, 5.0, 0.25}, {1, 1000.0, 0.5, 0.0}, {2, 15000.0, 0.5, 1.0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.band);
    GlueProcessor g = Prepared(fs, 1, 50.0);
    auto x = Sine(2 * 48000, c.freq, fs, c.amp);
    RunMono(g, x); // the detector settles
    int at = 2 * 48000;
    auto next = [&] {
      auto s = Sine(1, c.freq, fs, c.amp, at++);
      double* ch[1] = {s.data()};
      g.Process(ch, 1);
      return GlueTestAccess::bands(g)[c.band].grDb;
    };
    // Runs on until a new tick is due, so that the very next sample picks up the changed settings.
    // Otherwise the sample counts below would be off by up to 31.
    while (GlueTestAccess::tick(g) != 0)
      next();
    const double from = GlueTestAccess::bands(g)[c.band].grDb;
    // Amount and target are written together to get a true step. Through the setter, the 20 ms
    // glide would hide attack times of 1 ms and less.
    GlueTestAccess::amount(g) = GlueTestAccess::amountTarget(g) = 150.0; // read at the next sample
    std::vector<double> gr;
    for (int i = 0; i < 960; ++i)
      gr.push_back(next());
    // 960 samples are 20 time constants of the slowest attack, so the last reading serves as the
    // final reduction.
    const double to = gr.back();
    // A change of more than 2 dB is required because the distances below are divided by it; a tiny
    // one would magnify any ripple.
    ASSERT_LT(to, from - 2.0);
    const double tau = c.attackMs * 0.001 * fs;
    for (int k : {1, 3, 6, 12, 24, 48, 96})
    {
      // gr[k - 1] is the reading after k samples. The Low band has a tau of 12 samples, so at k =
      // 12 about 0.368 should remain, while the High band with 48 still has 0.779 to go.
      const double left = (gr[static_cast<size_t>(k - 1)] - to) / (from - to);
      EXPECT_NEAR(left, tau > 0.0 ? std::exp(-k / tau) : 0.0, 0.01) << k << " samples";
    }
  }
}

// The saturation clamp levels and the transfer beyond them.
TEST(GlueSaturation, ClampAndMonotonicBeyondIt)
{
  GlueProcessor g = Prepared(48000.0, 2, 100.0);
  const auto& low = kGlueTuning.band[0];
  EXPECT_EQ(GlueTestAccess::config(g)[0].clampLevel, 0.90251);
  auto p = [](double c, double a, double c5) { return c - a * c * c * c + c5 * std::pow(c, 5.0); };
  const double mixLow = 0.995655;
  // Above the clamp the shaped part stays at its clamp value, while the dry share still follows
  // the input: 1 - 0.995655 of 2.0 adds about 0.0087.
  EXPECT_NEAR(GlueSaturate(2.0, mixLow, GlueTestAccess::config(g)[0].clampLevel, low.satCubic, low.satQuintic),
              2.0 + mixLow * (p(0.90251, low.satCubic, low.satQuintic) - 2.0), 1e-15);

  for (int b = 1; b < 3; ++b)
  {
    const double a = kGlueTuning.band[b].satCubic, c5 = kGlueTuning.band[b].satQuintic;
    const double c = GlueTestAccess::config(g)[b].clampLevel;
    // The Low band has a fixed clamp level, but for Mid and High it is the point where the slope
    // of the polynomial reaches 0. Past that point the curve would bend back down, so clamping
    // there joins the flat part without a kink.
    EXPECT_GT(c, 1.0);
    EXPECT_LT(c, 1.2);
    EXPECT_NEAR(1.0 - 3.0 * a * c * c + 5.0 * c5 * std::pow(c, 4.0), 0.0, 1e-12); // turning point
  }

  // Mid above 100 %: the mix exceeds 1. Beyond the clamp the output must not
  // fall as the input rises (it used to cross zero near 321 x full scale).
  const double a = kGlueTuning.band[1].satCubic, c5 = kGlueTuning.band[1].satQuintic;
  const double c = GlueTestAccess::config(g)[1].clampLevel;
  for (double mix : {0.5, 1.0, 1.002035})
  {
    const double atClamp = GlueSaturate(c, mix, c, a, c5);
    double prev = atClamp;
    // Steps of 1 % cover the range up to 1000 evenly in proportion. The mirrored input is checked
    // as well, because the curve must be odd.
    for (double u = c; u < 1000.0; u *= 1.01)
    {
      const double y = GlueSaturate(u, mix, c, a, c5);
      EXPECT_GE(y, prev) << mix << " " << u;
      EXPECT_EQ(GlueSaturate(-u, mix, c, a, c5), -y);
      prev = y;
    }
    EXPECT_GT(GlueSaturate(400.0, mix, c, a, c5), 0.6);
  }
  // With a mix above 1 the dry share is -0.002035 and would pull the output down as the input
  // grows. The output is therefore held at its clamp value, which makes these two exactly equal.
  EXPECT_EQ(GlueSaturate(400.0, 1.002035, c, a, c5), GlueSaturate(c, 1.002035, c, a, c5));
}

// A NaN that entered a one-pole smoother would stay, since each later value is computed from the
// last. The test sends a bad Amount while audio runs, checks state and samples, and then shows
// that a normal Amount takes effect again.
TEST(GlueProcessor, NonFiniteAmountNeverSticks)
{
  for (double bad : {kNaN, kInf, -kInf})
  {
    GlueProcessor g = Prepared(48000.0, 2, 100.0);
    auto l = Noise(1000, 21, 0.5), r = Noise(1000, 22, 0.5);
    RunStereo(g, l, r);
    g.SetAmountPercent(bad);
    l = Noise(4000, 23, 0.5);
    r = Noise(4000, 24, 0.5);
    RunStereo(g, l, r);
    EXPECT_TRUE(std::isfinite(GlueTestAccess::amount(g)) && std::isfinite(GlueTestAccess::wet(g))) << bad;
    for (const auto& b : GlueTestAccess::bands(g))
      EXPECT_TRUE(std::isfinite(b.grDb) && std::isfinite(b.gain) && std::isfinite(b.slope)) << bad;
    for (size_t i = 0; i < l.size(); ++i)
      ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << bad;
    // Only positive infinity passes this test, as comparing NaN is false. It is taken as the
    // largest Amount, 200.
    if (bad > 0.0)
    {
      EXPECT_EQ(GlueTestAccess::amountTarget(g), 200.0);
    }

    g.SetAmountPercent(100.0);
    // One second is 50 time constants of the Amount glide, so whatever the bad value left behind,
    // the distance to 100 has shrunk far below the tolerance.
    l = Noise(48000, 25, 0.5);
    r = Noise(48000, 26, 0.5);
    const auto l0 = l;
    RunStereo(g, l, r);
    EXPECT_FALSE(GlueTestAccess::idle(g));
    EXPECT_NEAR(GlueTestAccess::amount(g), 100.0, 1e-9);
    EXPECT_NE(l, l0);
  }
  // A reset with a NaN target starts idle and stays finite.
  GlueProcessor g = Prepared(48000.0, 2, kNaN);
  EXPECT_TRUE(GlueTestAccess::idle(g));
  EXPECT_EQ(GlueTestAccess::amount(g), 0.0);
}

TEST(GlueProcessor, UnusableRateZeroFramesAndChannelClamp)
{
  GlueProcessor ref = Prepared(48000.0, 2, 100.0);
  // Each of these rates must act as 48000. Fade step, crossover, side chain and attack coefficient
  // are each compared with a reference, because replacing only the stored rate would leave
  // coefficients built from the bad one.
  for (double fs : {0.0, -48000.0, kNaN, kInf})
  {
    GlueProcessor g = Prepared(fs, 2, 100.0);
    EXPECT_EQ(GlueTestAccess::sampleRate(g), 48000.0);
    EXPECT_EQ(GlueTestAccess::wetStep(g), GlueTestAccess::wetStep(ref));
    EXPECT_EQ(GlueTestAccess::crossover(g)[1].sections[8].a1, GlueTestAccess::crossover(ref)[1].sections[8].a1);
    EXPECT_EQ(GlueTestAccess::sideChain(g)[2].b0, GlueTestAccess::sideChain(ref)[2].b0);
    EXPECT_EQ(GlueTestAccess::config(g)[1].riseCoef, GlueTestAccess::config(ref)[1].riseCoef);
    auto l = Noise(1000, 27, 0.5), r = Noise(1000, 28, 0.5);
    RunStereo(g, l, r);
    for (size_t i = 0; i < l.size(); ++i)
      ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
  }

  {
    // Not prepared yet: the signal passes untouched.
    GlueProcessor unprepared;
    auto l = Noise(100, 29, 0.5), r = Noise(100, 30, 0.5);
    const auto l0 = l;
    RunStereo(unprepared, l, r);
    EXPECT_EQ(l, l0);
  }

  // Channel counts are limited to 1 and 2: 5 becomes 2, and 0 becomes 1 when the same object is
  // prepared again.
  GlueProcessor g = Prepared(44100.0, 5, 100.0);
  EXPECT_EQ(GlueTestAccess::channels(g), 2);
  g.Prepare(44100.0, 0);
  EXPECT_EQ(GlueTestAccess::channels(g), 1);
  std::vector<double> x(4, 0.3);
  // One pointer is enough because the last Prepare left a single channel. With two channels the
  // processor would read past this array.
  double* ch[1] = {x.data()};
  // Zero frames must leave the fresh flag and the tick alone; the call with four samples
  // afterwards is the first that counts as processing.
  g.Process(ch, 0);
  EXPECT_TRUE(GlueTestAccess::fresh(g));
  EXPECT_EQ(GlueTestAccess::tick(g), 0);
  EXPECT_EQ(x, std::vector<double>(4, 0.3));
  g.Process(ch, 4);
  EXPECT_FALSE(GlueTestAccess::fresh(g));
}
