// The audio chain on its own, without the plug-in around it: what each stage adds
// to the joined signal (against the tuning tables and the saturation's series),
// where Level Match sits, what resets the stages, and what the meters publish
// (loudness against libebur128).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "chain/AudioChain.h"
#include "support/LoudnessReference.h"
#include "support/Signals.h"

namespace {

using testsupport::Concat;
using testsupport::kPi;
using testsupport::Signal;
using testsupport::Sine;

constexpr double kFs = 48000.0;
constexpr int kFade = 960; // 20 ms at 48 kHz

int64_t gNowNs = 1;
int64_t FakeClock() { return gNowNs += 1000000; } // 1 ms a call: never a pause by itself

ChainSettings Defaults()
{
  ChainSettings s;
  s.values.limiter.ceilingDb = -2.f;
  return s;
}

// Amount 0, EQ flat, limiter stage off: the chain passes the input untouched.
ChainSettings Transparent()
{
  ChainSettings s = Defaults();
  s.values.amount = 0;
  s.values.limiterActive = false;
  return s;
}

ChainSettings GlueOnly(double amount = 100)
{
  ChainSettings s = Transparent();
  s.values.amount = amount;
  return s;
}

std::unique_ptr<AudioChain> Prepared(const ChainSettings& s, double fs = kFs)
{
  auto c = std::make_unique<AudioChain>(&FakeClock);
  c->Prepare(fs, 2, s);
  return c;
}

// A stereo sine, the right channel `sidePhase` ahead.
Signal StereoSine(double seconds, double freq, double amp, double sidePhase = 0.0, double fs = kFs)
{
  const int n = static_cast<int>(seconds * fs);
  return {Sine(n, freq, fs, amp), Sine(n, freq, fs, amp, 0, sidePhase)};
}

// Runs `in` through the chain in blocks of 512; returns the output.
Signal Feed(AudioChain& chain, Signal s, bool metering = false, int block = 512)
{
  const int n = static_cast<int>(s[0].size());
  for (int pos = 0; pos < n; pos += block)
  {
    double* ch[2] = {s[0].data() + pos, s[1].data() + pos};
    chain.Process(ch, 2, std::min(block, n - pos), false, metering);
  }
  return s;
}

double RmsDb(const Signal& s, size_t from, size_t to, int channel = -1)
{
  double sum = 0.0;
  size_t count = 0;
  for (size_t c = 0; c < 2; ++c)
    if (channel < 0 || static_cast<size_t>(channel) == c)
      for (size_t i = from; i < to; ++i, ++count)
        sum += s[c][i] * s[c][i];
  return 10 * std::log10(sum / static_cast<double>(count));
}

double MaxDiff(const Signal& a, const Signal& b, size_t from = 0)
{
  double worst = 0.0;
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = from; i < a[c].size(); ++i)
      worst = std::max(worst, std::fabs(a[c][i] - b[c][i]));
  return worst;
}

// Amplitude of the component at `freq` over [from, to) (a whole number of periods).
double Amplitude(const std::vector<double>& x, size_t from, size_t to, double freq)
{
  double re = 0.0, im = 0.0;
  for (size_t i = from; i < to; ++i)
  {
    re += x[i] * std::cos(2 * kPi * freq * static_cast<double>(i) / kFs);
    im += x[i] * std::sin(2 * kPi * freq * static_cast<double>(i) / kFs);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

double TableDb(int table, int band, double amount) { return GlueTableLookup(kGlueTuning.table[table][band], amount); }

double ReferenceLufs(const Signal& s, bool shortTerm) { return testsupport::ReferenceLufs(s, kFs, shortTerm); }

} // namespace

// What the glue stage adds, seen in the chain's output with the limiter off.
TEST(AudioChain, GlueStageShapesTheSignalAsItsTuningSays)
{
  struct Case
  {
    const char* what;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
    {"band gain: a quiet 1 kHz tone gains the Mid band's gain",
     [] {
       auto c = Prepared(GlueOnly(100));
       const auto out = Feed(*c, StereoSine(1.0, 1000, 0.001));
       EXPECT_NEAR(RmsDb(out, 36000, 48000) - RmsDb(StereoSine(1.0, 1000, 0.001), 36000, 48000),
                   TableDb(kGlueBandGainDb, 1, 100), 0.15);
     }},
    {"side lift: Width adds the High band's side lift to a quiet side signal, never takes it",
     [] {
       ChainSettings on = GlueOnly(100), off = on;
       off.values.widthActive = false;
       const Signal side = StereoSine(1.0, 5000, 0.001, kPi); // right = -left
       auto a = Prepared(on);
       auto b = Prepared(off);
       const double lift = RmsDb(Feed(*a, side), 36000, 48000) - RmsDb(Feed(*b, side), 36000, 48000);
       EXPECT_NEAR(lift, TableDb(kGlueSideLiftDb, 2, 100), 0.3);
     }},
    {"saturation: the third harmonic of a loud 1 kHz tone follows the Mid band's polynomial",
     [] {
       auto c = Prepared(GlueOnly(100));
       const auto out = Feed(*c, StereoSine(1.0, 1000, 0.7, 0.0));
       // The fundamental F at the output gives the amplitude A at the saturator:
       // F = A - 3/4 a A^3 + 5/8 q A^5, and with it H3 = a/4 A^3 - 5/16 q A^5.
       const double a = kGlueTuning.band[1].satCubic, q = kGlueTuning.band[1].satQuintic;
       const double mix = TableDb(kGlueSaturationMix, 1, 100);
       const double f = Amplitude(out[0], 24000, 48000, 1000);
       double amp = f;
       for (int k = 0; k < 50; ++k)
         amp = f + mix * (0.75 * a * amp * amp * amp - 0.625 * q * std::pow(amp, 5));
       const double h3 = mix * (0.25 * a * amp * amp * amp - 0.3125 * q * std::pow(amp, 5));
       EXPECT_NEAR(Amplitude(out[0], 24000, 48000, 3000) / h3, 1.0, 0.2) << "F " << f << " A " << amp;
     }},
    {"slow release: after a loud 60 Hz burst the Low band recovers no faster than its peak decay allows",
     [] {
       auto c = Prepared(GlueOnly(200));
       const Signal tone = StereoSine(3.0, 60, 0.1);
       const auto out = Feed(*c, Concat(StereoSine(0.5, 60, 1.0), tone));
       // 2 dB/s of detector fall times the largest slope bounds the recovery of the output level.
       const size_t t1 = 24000 + 48000, t2 = 24000 + 2 * 48000, w = 4800;
       const double rise = RmsDb(out, t2, t2 + w) - RmsDb(out, t1, t1 + w);
       const double limit = kGlueTuning.band[0].peakDecayDbPerSec * TableDb(kGlueSlope, 0, 200);
       EXPECT_GT(rise, 0.0);
       EXPECT_LT(rise, limit * 1.1);
     }},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    c.check();
  }
}

// Level Match multiplies the limited signal: it comes after the limiter, ramps over
// 20 ms, and starts at its gain where the chain starts or Bypass ends.
TEST(AudioChain, LevelMatchScalesTheLimitedOutput)
{
  ChainSettings off = Defaults();
  off.values.gainDb = 12;
  ChainSettings on = off;
  on.levelMatch = true;
  const double g = LevelMatchLinearGain(on.values, 2, true);
  ASSERT_LT(g, 0.7); // +12 dB into the limiter is predicted louder: the match turns it down
  const Signal loud = StereoSine(0.5, 220, 0.5);

  auto a = Prepared(off);
  auto b = Prepared(on);
  const auto outOff = Feed(*a, loud), outOn = Feed(*b, loud);
  double worst = 0.0;
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < outOff[c].size(); ++i)
      worst = std::max(worst, std::fabs(outOn[c][i] - g * outOff[c][i]));
  EXPECT_LT(worst, 1e-12) << "from the first sample, after the limiter";

  // Turned on mid-stream: a linear ramp over 20 ms from 1 to the gain.
  auto r = Prepared(off);
  auto ref = Prepared(off);
  Feed(*r, loud);
  Feed(*ref, loud);
  r->ApplySettings(on);
  const Signal next = StereoSine(0.1, 220, 0.5);
  const auto ramped = Feed(*r, next), plain = Feed(*ref, next);
  for (int k : {0, 100, 479, 959, 960, 2000})
  {
    const double expected = k < kFade ? 1.0 + (g - 1.0) * (k + 1) / kFade : g;
    if (std::fabs(plain[0][static_cast<size_t>(k)]) > 1e-3)
    {
      EXPECT_NEAR(ramped[0][static_cast<size_t>(k)] / plain[0][static_cast<size_t>(k)], expected, 1e-9) << k;
    }
  }

  // Turned on while bypassed: Bypass off starts at the matched gain, as a chain that had it all along.
  ChainSettings bypassedOff = off, bypassedOn = on;
  bypassedOff.bypass = bypassedOn.bypass = true;
  auto late = Prepared(off);
  auto along = Prepared(on);
  late->ApplySettings(bypassedOff);
  along->ApplySettings(bypassedOn);
  Feed(*late, loud);
  Feed(*along, loud);
  late->ApplySettings(bypassedOn);
  Feed(*late, StereoSine(0.05, 220, 0.5));
  Feed(*along, StereoSine(0.05, 220, 0.5));
  late->ApplySettings(on);
  along->ApplySettings(on);
  EXPECT_LT(MaxDiff(Feed(*late, loud), Feed(*along, loud)), 1e-12);
}

// Each of these resets the stages: what follows equals a freshly prepared chain
// on the same input (the fades aside), and differs from carrying on without it.
TEST(AudioChain, ResetsClearTheStages)
{
  const Signal loud = StereoSine(0.5, 80, 1.0);
  const Signal quiet = StereoSine(0.3, 80, 0.05);
  struct Case
  {
    const char* what;
    std::function<void(AudioChain&)> trigger;
    size_t compareFrom; // after the Bypass fade, where one runs
  };
  const std::vector<Case> cases = {
    {"a pause between blocks", [](AudioChain&) { gNowNs += 500000000; }, 0},
    {"a reset asked for from another thread", [](AudioChain& c) { c.RequestReset(); }, 0},
    {"Bypass off",
     [](AudioChain& c) {
       ChainSettings s = Defaults();
       s.bypass = true;
       c.ApplySettings(s);
       Feed(c, StereoSine(0.05, 80, 0.0));
       c.ApplySettings(Defaults());
     },
     kFade},
    {"the output guard after a bad sample",
     [](AudioChain& c) {
       Signal bad = StereoSine(0.01, 80, 1.0);
       bad[0][100] = std::numeric_limits<double>::quiet_NaN();
       const auto out = Feed(c, bad);
       EXPECT_EQ(out[0][0], 0.0);
     },
     0},
  };
  auto fresh = Prepared(Defaults());
  const auto expected = Feed(*fresh, quiet);
  auto carried = Prepared(Defaults());
  Feed(*carried, loud);
  ASSERT_GT(MaxDiff(Feed(*carried, quiet), expected), 1e-3) << "the loud part leaves state behind";
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto chain = Prepared(Defaults());
    Feed(*chain, loud);
    c.trigger(*chain);
    EXPECT_LT(MaxDiff(Feed(*chain, quiet), expected, c.compareFrom), 1e-6);
  }
}

// Bypass off fades from the delayed dry input to the processed signal over 20 ms.
TEST(AudioChain, BypassOffCrossfadesIntoTheProcessedSignal)
{
  ChainSettings s = Defaults();
  s.bypass = true;
  auto chain = Prepared(s);
  const Signal in = StereoSine(0.2, 300, 0.9);
  Feed(*chain, StereoSine(0.1, 300, 0.0));
  s.bypass = false;
  chain->ApplySettings(s);
  const auto out = Feed(*chain, in);
  // The processed signal of a chain that starts here, as the reset on Bypass off makes it.
  auto ref = Prepared(s);
  const auto y = Feed(*ref, in);
  for (int k : {0, 50, 200, 480, 900, 959, 1500})
  {
    const double dry = in[0][static_cast<size_t>(k)];
    const double pos = std::min(1.0, (k + 1) / static_cast<double>(kFade));
    EXPECT_NEAR(out[0][static_cast<size_t>(k)], dry + (y[0][static_cast<size_t>(k)] - dry) * pos, 1e-6) << k;
  }
}

// A chain prepared with settings away from the defaults starts at them: no glide
// of the EQ or of Amount in the first block.
TEST(AudioChain, FirstBlockStartsAtTheSettings)
{
  ChainSettings s = Transparent();
  s.values.eqDb[0] = 6.0;
  s.values.amount = 150;
  auto fresh = Prepared(s);
  auto settled = Prepared(s);
  Feed(*settled, StereoSine(0.5, 0.0, 0.0)); // glides, if any, are over
  const auto a = Feed(*fresh, StereoSine(0.3, 100, 0.3));
  const Signal b = Feed(*settled, StereoSine(0.3, 100, 0.3));
  EXPECT_LT(MaxDiff(a, b), 1e-9);
}

// The limiter stage turned back on starts without the reduction it held when it went off.
TEST(AudioChain, LimiterStartsClearWhenItsStageTurnsOn)
{
  ChainSettings on = Transparent(), offS = Transparent();
  on.values.limiterActive = true;
  auto chain = Prepared(on);
  Feed(*chain, StereoSine(0.3, 80, 2.0)); // deep reduction
  chain->ApplySettings(offS);
  Feed(*chain, StereoSine(0.1, 80, 0.0));
  chain->ApplySettings(on);
  const Signal quiet = StereoSine(0.2, 80, 0.1);
  auto ref = Prepared(on);
  const auto out = Feed(*chain, quiet), y = Feed(*ref, quiet);
  EXPECT_LT(MaxDiff(out, y, kFade), 1e-6) << "once faded in, as a limiter that starts here";
}

// The guard's reset also forgets the dry delay: a Bypass right after a bad block plays no old input.
TEST(AudioChain, OutputGuardClearsTheDryDelay)
{
  ChainSettings s = Defaults();
  s.values.limiter.hiQuality = true;
  auto chain = Prepared(s);
  Signal bad = StereoSine(0.05, 300, 0.9);
  // In the last block fed, well before the look-ahead's worth of good input that ends it.
  bad[1][bad[1].size() - 300] = std::numeric_limits<double>::infinity();
  Feed(*chain, bad);
  s.bypass = true;
  chain->ApplySettings(s);
  const auto out = Feed(*chain, StereoSine(0.05, 300, 0.0));
  EXPECT_EQ(MaxDiff(out, StereoSine(0.05, 300, 0.0)), 0.0);
}

// A host with more than two outputs: the chain processes the first two, and a bad
// sample in any of them silences all of them.
TEST(AudioChain, OutputGuardSilencesEveryOutput)
{
  for (int badChannel : {0, 3})
  {
    SCOPED_TRACE(badChannel);
    auto chain = Prepared(Defaults());
    Feed(*chain, StereoSine(0.05, 300, 0.5));
    Signal block(4, StereoSine(0.01, 300, 0.5)[0]);
    block[static_cast<size_t>(badChannel)][100] = std::numeric_limits<double>::quiet_NaN();
    double* ch[4] = {block[0].data(), block[1].data(), block[2].data(), block[3].data()};
    chain->Process(ch, 4, static_cast<int>(block[0].size()), false, false);
    for (size_t c = 0; c < 4; ++c)
      for (double x : block[c])
        ASSERT_EQ(x, 0.0) << "output " << c;
  }
}

// Latency: the look-ahead where Hi-Quality or True Peak is on, else none.
TEST(AudioChain, LatencyIsTheLookaheadOfHiQualityAndTruePeak)
{
  for (const double fs : {44100.0, 96000.0, 384000.0})
  {
    ChainSettings s = Defaults();
    EXPECT_EQ(Prepared(s, fs)->LatencySamples(), 0) << fs;
    s.values.limiter.truePeak = true;
    auto tp = Prepared(s, fs);
    s.values.limiter.truePeak = false;
    s.values.limiter.hiQuality = true;
    auto hq = Prepared(s, fs);
    EXPECT_GT(tp->LatencySamples(), 0) << fs;
    EXPECT_EQ(tp->LatencySamples(), tp->LookaheadSamples());
    EXPECT_EQ(hq->LatencySamples(), hq->LookaheadSamples());
    EXPECT_LE(hq->LatencySamples(), AudioChain::kDryRingSize - AudioChain::kSubBlock);
  }
}

// The meters while metering is on: reduction taps raised, loudness published and
// restarted with each opening; nothing while it is off.
TEST(AudioChain, MetersPublishWhileMetering)
{
  ChainSettings hot = Defaults();
  hot.values.gainDb = 12;
  auto chain = Prepared(hot);
  Signal loud = StereoSine(0.5, 80, 0.5);
  const Signal mid = StereoSine(0.5, 1000, 0.5);
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < loud[c].size(); ++i)
      loud[c][i] += mid[c][i];
  Feed(*chain, loud);
  EXPECT_EQ(chain->Taps().inCount.load(), 0);
  EXPECT_EQ(chain->Taps().limiterGr.load(), 0.f);

  Feed(*chain, loud, true);
  const MeterTaps& t = chain->Taps();
  EXPECT_EQ(t.inCount.load(), 24000);
  EXPECT_GT(t.glueGr[0].load(), 1.f) << "80 Hz at 0 dBFS: the Low band compresses";
  EXPECT_GT(t.limiterGr.load(), 0.1f);
  // Zero-latency mode lets peaks through up to its soft clip, 2 dB above the -2 dB ceiling.
  EXPECT_GT(t.outPeak.load(), std::pow(10.0, -2.0 / 20.0));
  EXPECT_LE(t.outPeak.load(), 1.0f);
  EXPECT_NEAR(t.inPeak.load(), 3.98f, 0.1f) << "after the input gain";

  // Loudness of what the chain put out, against libebur128; a reopening starts a new short-term window.
  auto m = Prepared(Transparent());
  const Signal tone = StereoSine(4.0, 997, 0.3);
  const auto out = Feed(*m, tone, true);
  EXPECT_NEAR(m->ShortTermLufs(), ReferenceLufs(out, true), 0.1);
  Feed(*m, tone, false);
  const Signal quiet = StereoSine(1.0, 997, 0.03);
  Feed(*m, quiet, true);
  EXPECT_NEAR(m->ShortTermLufs(), ReferenceLufs(Concat(StereoSine(2.0, 997, 0.0), quiet), true), 0.1)
    << "the short-term window restarted empty";
}

// Integrated loudness: 8 s loud and 2 s 9 LU quieter. The relative gate at -10 LU
// keeps the quiet passage (at -8 LU it would drop it and read 0.8 LU louder).
TEST(AudioChain, IntegratedLoudnessGatesAtTenLuBelow)
{
  auto chain = Prepared(Transparent());
  const Signal s = Concat(StereoSine(8.0, 997, 0.3), StereoSine(2.0, 997, 0.3 * std::pow(10.0, -9.0 / 20.0)));
  const auto out = Feed(*chain, s, true);
  const double ref = ReferenceLufs(out, false);
  EXPECT_NEAR(chain->IntegratedLufs(), ref, 0.1);
  EXPECT_LT(ref, ReferenceLufs(StereoSine(8.0, 997, 0.3), false) - 0.5) << "the quiet passage counts";

  chain->RequestLoudnessReset();
  Feed(*chain, StereoSine(0.05, 997, 0.0), true);
  EXPECT_EQ(chain->IntegratedLufs(), -150.0);
}
