// Loudness meter against the BS.1770 filter coefficients, libebur128 (an
// independent BS.1770 meter) and the EBU Tech 3341 test signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "dsp/DspKernel.h"
#include "dsp/LoudnessMeter.h"
#include "support/LoudnessReference.h"
#include "support/Signals.h"

// The weighting design, block length and histogram, which no reading shows on its own.
struct LoudnessMeterTestAccess
{
  static auto& blockLength(auto& m) { return m.blockLength; }
  static auto& blockSum(auto& m) { return m.blockSum; }
  static auto& histogramCount(auto& m) { return m.histogramCount; }
  static auto& histogramSum(auto& m) { return m.histogramSum; }
  static auto& kWeighting(auto& m) { return m.kWeighting; }
};

namespace {

using testsupport::Concat;
using testsupport::kPi;
using testsupport::Signal;
using testsupport::Sine;

constexpr double kRates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};

// A sine with the given peak level (dBFS) on every channel.
Signal Tone(double fs, double seconds, double freq, double peakDb, int channels)
{
  return Signal(static_cast<size_t>(channels),
                Sine(static_cast<int>(seconds * fs), freq, fs, std::pow(10.0, peakDb / 20.0)));
}

void Feed(LoudnessMeter& m, const Signal& s, int chunk = 512)
{
  const int n = static_cast<int>(s[0].size());
  for (int pos = 0; pos < n; pos += chunk)
  {
    const double* ch[2] = {s[0].data() + pos, s.size() > 1 ? s[1].data() + pos : nullptr};
    m.Process(ch, static_cast<int>(s.size()), std::min(chunk, n - pos));
  }
}

double Reference(const Signal& s, double fs, bool shortTerm) { return testsupport::ReferenceLufs(s, fs, shortTerm); }

struct Segment
{
  double peakDb;
  double seconds;
};

// Streams a stereo 1 kHz sine through the meter, one segment after the other,
// in chunks of a tenth of a block; onBlock(seconds fed) runs after every closed block.
template <class OnBlock>
void StreamStereoSine(LoudnessMeter& m, double fs, const std::vector<Segment>& segments, OnBlock onBlock)
{
  const int chunk = std::max(1, LoudnessMeterTestAccess::blockLength(m) / 10);
  std::vector<double> buf(static_cast<size_t>(chunk));
  // One period of whole samples: fs / gcd(fs, 1000) (48 at 48 kHz, 441 at 44.1 kHz).
  const long long rate = std::llround(fs);
  const long long period = rate / std::gcd(rate, 1000LL);
  std::vector<double> wave(static_cast<size_t>(period));
  for (long long i = 0; i < period; ++i)
    wave[static_cast<size_t>(i)] = std::sin(2 * kPi * 1000.0 * static_cast<double>(i) / fs);
  long long n = 0;
  for (const Segment& seg : segments)
  {
    const double a = std::pow(10.0, seg.peakDb / 20.0);
    const long long total = std::llround(seg.seconds * fs);
    for (long long done = 0; done < total;)
    {
      const int k = static_cast<int>(std::min<long long>(chunk, total - done));
      for (int i = 0; i < k; ++i)
        buf[static_cast<size_t>(i)] = a * wave[static_cast<size_t>((n + i) % period)];
      const double* ch[2] = {buf.data(), buf.data()};
      const int closed = m.Process(ch, 2, k);
      n += k;
      done += k;
      if (closed > 0)
        onBlock(static_cast<double>(n) / fs);
    }
  }
}

// Magnitude response of a section.
double Magnitude(const BiquadSection& s, double f, double fs)
{
  const std::complex<double> z = std::polar(1.0, -2 * kPi * f / fs);
  return std::abs((s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z));
}

// The filter's published 48 kHz coefficients.
BiquadSection StandardShelf()
{
  BiquadSection s;
  s.b0 = 1.53512485958697;
  s.b1 = -2.69169618940638;
  s.b2 = 1.19839281085285;
  s.a1 = -1.69065929318241;
  s.a2 = 0.73248077421585;
  return s;
}
BiquadSection StandardHighPass()
{
  BiquadSection s;
  s.b0 = 1.0;
  s.b1 = -2.0;
  s.b2 = 1.0;
  s.a1 = -1.99004745483398;
  s.a2 = 0.99007225036621;
  return s;
}

} // namespace

TEST(Loudness, KWeightingAt48kHzIsTheStandardFilter)
{
  LoudnessMeter m;
  m.Prepare(48000);
  EXPECT_EQ(LoudnessMeterTestAccess::blockLength(m), 4800);
  const BiquadSection shelf = StandardShelf(), hp = StandardHighPass();
  for (int c = 0; c < 2; ++c)
  {
    const BiquadSection& s = LoudnessMeterTestAccess::kWeighting(m)[c][0];
    const BiquadSection& h = LoudnessMeterTestAccess::kWeighting(m)[c][1];
    EXPECT_NEAR(s.b0, shelf.b0, 1e-13);
    EXPECT_NEAR(s.b1, shelf.b1, 1e-13);
    EXPECT_NEAR(s.b2, shelf.b2, 1e-13);
    EXPECT_NEAR(s.a1, shelf.a1, 1e-13);
    EXPECT_NEAR(s.a2, shelf.a2, 1e-13);
    EXPECT_EQ(h.b0, 1.0);
    EXPECT_EQ(h.b1, -2.0);
    EXPECT_EQ(h.b2, 1.0);
    EXPECT_NEAR(h.a1, hp.a1, 1e-13);
    EXPECT_NEAR(h.a2, hp.a2, 1e-13);
  }
  m.Prepare(44100);
  EXPECT_EQ(LoudnessMeterTestAccess::blockLength(m), 4410);
  // A rate that is not a finite value above 0 is taken as 48000.
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
  {
    m.Prepare(bad);
    EXPECT_EQ(LoudnessMeterTestAccess::blockLength(m), 4800);
    EXPECT_DOUBLE_EQ(LoudnessMeterTestAccess::kWeighting(m)[1][0].b0, shelf.b0);
  }
}

TEST(Loudness, KWeightingAtEveryRate)
{
  // The response follows the 48 kHz filter from 20 Hz to 15 kHz; the remaining
  // difference is the unnormalised high-pass numerator, which is part of the design.
  const BiquadSection shelf = StandardShelf(), hp = StandardHighPass();
  for (double fs : kRates)
  {
    SCOPED_TRACE(fs);
    LoudnessMeter m;
    m.Prepare(fs);
    for (double f : {20.0, 40.0, 100.0, 500.0, 1000.0, 1700.0, 3000.0, 6000.0, 10000.0, 15000.0})
    {
      const double got = Magnitude(LoudnessMeterTestAccess::kWeighting(m)[0][0], f, fs) *
                         Magnitude(LoudnessMeterTestAccess::kWeighting(m)[0][1], f, fs);
      const double want = Magnitude(shelf, f, 48000) * Magnitude(hp, f, 48000);
      EXPECT_NEAR(20 * std::log10(got), 20 * std::log10(want), 0.05) << f;
    }
    // Sines through the whole meter: mono is one channel (no dual-mono gain),
    // and stereo adds both channels.
    for (double f : {50.0, 1000.0, 8000.0})
    {
      const auto mono = Tone(fs, 3.0, f, -20.0, 1);
      m.Prepare(fs);
      Feed(m, mono);
      EXPECT_NEAR(m.IntegratedLufs(), Reference(mono, fs, false), 0.01) << f;
      EXPECT_NEAR(m.ShortTermLufs(), m.IntegratedLufs(), 0.01) << f;
      if (f == 1000.0)
      {
        EXPECT_NEAR(m.IntegratedLufs(), -23.0, 0.05);
      }
    }
    const auto stereo = Tone(fs, 3.0, 997.0, -20.0, 2);
    m.Prepare(fs);
    Feed(m, stereo);
    EXPECT_NEAR(m.ShortTermLufs(), -20.0, 0.05);
    EXPECT_NEAR(m.ShortTermLufs(), Reference(stereo, fs, true), 0.01);
  }
}

TEST(Loudness, EbuTech3341Cases)
{
  struct Case
  {
    const char* name;
    std::vector<Segment> segments;
    double integrated;
    bool shortTermAtEnd;
  } cases[] = {
    {"case 1", {{-23, 20}}, -23.0, true},
    {"case 2", {{-33, 20}}, -33.0, true},
    {"case 3", {{-36, 10}, {-23, 60}, {-36, 10}}, -23.0, false},
    {"case 4", {{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}, -23.0, false},
    {"case 5", {{-26, 20}, {-20, 20.1}, {-26, 20}}, -23.0, false},
    // Quiet programmes just above the absolute gate at -70 LUFS, alone and between
    // stretches below it.
    {"quiet", {{-65, 10}}, -65.0, true},
    {"quiet between gated stretches", {{-75, 5}, {-68, 10}, {-75, 5}}, -68.0, false},
  };
  for (double fs : {44100.0, 48000.0})
    for (const Case& c : cases)
    {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(fs);
      LoudnessMeter m;
      m.Prepare(fs);
      StreamStereoSine(m, fs, c.segments, [](double) {});
      EXPECT_NEAR(m.IntegratedLufs(), c.integrated, 0.1);
      if (c.shortTermAtEnd)
      {
        EXPECT_NEAR(m.ShortTermLufs(), c.integrated, 0.1);
      }
    }
}

TEST(Loudness, EbuTech3341ShortTermIsSteadyOnCase9)
{
  // 1.34 s at -20 dBFS and 1.66 s at -30 dBFS, five times: every 3 s window
  // holds the same mix, so the short-term loudness stays at -23 once 3 s are in.
  std::vector<Segment> segments;
  for (int k = 0; k < 5; ++k)
  {
    segments.push_back({-20, 1.34});
    segments.push_back({-30, 1.66});
  }
  for (double fs : {44100.0, 48000.0})
  {
    SCOPED_TRACE(fs);
    LoudnessMeter m;
    m.Prepare(fs);
    int checked = 0;
    StreamStereoSine(m, fs, segments, [&](double t) {
      if (t < 3.0 - 1e-9)
        return;
      EXPECT_NEAR(m.ShortTermLufs(), -23.0, 0.1) << t;
      ++checked;
    });
    EXPECT_EQ(checked, 121);
  }
}

TEST(Loudness, GatingMatchesTheReferenceMeter)
{
  // Equal shares of -20 and -40 LUFS passages, then a stretch below the
  // absolute gate: the relative gate (about -33 LUFS) drops the quiet passages.
  const double fs = 48000;
  Signal s = Tone(fs, 2.0, 1000.0, -17.0, 2);
  for (int k = 0; k < 4; ++k)
    s = Concat(Concat(s, Tone(fs, 2.0, 1000.0, -37.0, 2)), Tone(fs, 2.0, 1000.0, -17.0, 2));
  s = Concat(s, Tone(fs, 3.0, 1000.0, -90.0, 2));
  LoudnessMeter m;
  m.Prepare(fs);
  Feed(m, s, 333);
  EXPECT_NEAR(m.IntegratedLufs(), Reference(s, fs, false), 0.1);
  EXPECT_GT(m.IntegratedLufs(), -21.0);
}

TEST(Loudness, ShortTermRisesOverThreeSeconds)
{
  LoudnessMeter m;
  m.Prepare(48000);
  Feed(m, Tone(48000, 4.0, 997.0, -20.0, 2));
  const double settled = m.ShortTermLufs();
  m.RestartFeed();
  EXPECT_EQ(m.ShortTermLufs(), -150.0);
  Feed(m, Tone(48000, 1.0, 997.0, -20.0, 2), 4800);
  EXPECT_NEAR(m.ShortTermLufs(), settled + 10 * std::log10(1.0 / 3.0), 0.05);
}

TEST(Loudness, ResetAndRestartOfTheIntegratedMeasurement)
{
  const auto tone = Tone(48000, 0.1, 997.0, -20.0, 2); // exactly one block
  LoudnessMeter m;
  m.Prepare(48000);
  for (int b = 0; b < 10; ++b)
    Feed(m, tone, 4800);
  const double before = m.IntegratedLufs();
  ASSERT_GT(before, -30.0);

  // RestartFeed (the editor reopened) keeps the integrated value until four new
  // blocks form a gating block, while the short-term value starts from -150.
  m.RestartFeed();
  EXPECT_EQ(m.ShortTermLufs(), -150.0);
  for (int b = 0; b < 3; ++b)
  {
    Feed(m, tone, 4800);
    EXPECT_EQ(m.IntegratedLufs(), before);
  }

  // At a block boundary: four whole blocks before the value moves.
  m.ResetIntegrated();
  for (int b = 0; b < 3; ++b)
  {
    Feed(m, tone, 4800);
    EXPECT_EQ(m.IntegratedLufs(), -150.0) << b;
  }
  Feed(m, tone, 4800);
  EXPECT_GT(m.IntegratedLufs(), -30.0);

  // In the middle of a block: the partial block and four more.
  const double* ch[2] = {tone[0].data(), tone[1].data()};
  m.Process(ch, 2, 2400);
  m.ResetIntegrated();
  m.Process(ch, 2, 2400); // closes the skipped block
  for (int b = 0; b < 3; ++b)
  {
    Feed(m, tone, 4800);
    EXPECT_EQ(m.IntegratedLufs(), -150.0) << b;
  }
  Feed(m, tone, 4800);
  EXPECT_GT(m.IntegratedLufs(), -30.0);
}

TEST(Loudness, NonFiniteAndAbsurdInputStayOutOfTheReadings)
{
  const double inf = std::numeric_limits<double>::infinity();
  auto histogramEntries = [](const LoudnessMeter& m) {
    uint32_t n = 0;
    for (uint32_t c : LoudnessMeterTestAccess::histogramCount(m))
      n += c;
    return n;
  };
  // Both loops; 1e300 squares beyond the double range.
  for (DspKernel k : {DspKernel::kReference, DspKernel::kBaseline})
    for (double bad : {std::nan(""), inf, -inf, 1e300})
    {
      SCOPED_TRACE(testing::Message() << DspKernelName(k) << " " << bad);
      LoudnessMeter m;
      m.SetKernel(k);
      m.Prepare(48000);
      Feed(m, Tone(48000, 3.0, 997.0, -20.0, 2));
      const double integrated = m.IntegratedLufs();
      const uint32_t entries = histogramEntries(m);
      ASSERT_NEAR(integrated, -20.0, 0.05);

      // One bad sample leaves the filters or the block's power non-finite: every
      // reading computed is -150 and nothing enters the histogram; the integrated
      // value stays.
      auto s = Tone(48000, 1.0, 997.0, -20.0, 2);
      s[0][1000] = bad;
      Feed(m, s);
      EXPECT_EQ(histogramEntries(m), entries);
      EXPECT_EQ(m.IntegratedLufs(), integrated);
      EXPECT_EQ(m.ShortTermLufs(), -150.0);

      // RestartFeed brings the meter back.
      m.RestartFeed();
      Feed(m, Tone(48000, 3.0, 997.0, -20.0, 2));
      EXPECT_NEAR(m.ShortTermLufs(), -20.0, 0.05);
      EXPECT_NEAR(m.IntegratedLufs(), -20.0, 0.05);
    }

  // Far above +10 LUFS goes to the top bin.
  LoudnessMeter m;
  m.Prepare(48000);
  Feed(m, Tone(48000, 1.0, 997.0, +20.0, 2));
  EXPECT_GT(LoudnessMeterTestAccess::histogramCount(m)[LoudnessMeter::kBins - 1], 0u);
  EXPECT_NEAR(m.IntegratedLufs(), 20.0, 0.05);

  // Finite block powers near the top of the double range: the bin sums and
  // the integrated value stay finite (one-sample blocks at a 10 Hz rate).
  m.Prepare(10.0);
  ASSERT_EQ(LoudnessMeterTestAccess::blockLength(m), 1);
  for (int b = 0; b < 12; ++b)
  {
    LoudnessMeterTestAccess::blockSum(m) = 4e307;
    m.CloseBlock();
  }
  EXPECT_GT(histogramEntries(m), 0u);
  for (double sum : LoudnessMeterTestAccess::histogramSum(m))
    ASSERT_TRUE(std::isfinite(sum));
  EXPECT_TRUE(std::isfinite(m.IntegratedLufs()));
  EXPECT_GE(m.IntegratedLufs(), 99.0);

  // Rates far beyond any host's keep a valid block length.
  m.Prepare(1e300);
  EXPECT_GE(LoudnessMeterTestAccess::blockLength(m), 1);
}

TEST(Loudness, MissingChannelsAreNotRead)
{
  const auto tone = Tone(48000, 3.0, 997.0, -20.0, 1);
  LoudnessMeter m;
  m.Prepare(48000);
  const double* ch[2] = {tone[0].data(), nullptr};
  for (int pos = 0; pos < 3 * 48000; pos += 480)
  {
    const double* at[2] = {ch[0] + pos, nullptr};
    m.Process(at, 2, 480);
  }
  EXPECT_NEAR(m.ShortTermLufs(), -23.0, 0.05);
  const double* none[2] = {nullptr, nullptr};
  EXPECT_EQ(m.Process(none, 2, 4800), 1); // counted, nothing added
  EXPECT_EQ(m.Process(nullptr, 2, 4800), 0);
  EXPECT_EQ(m.Process(ch, 2, 0), 0);
}

// The block loop (channels side by side, runs up to each block's end) reads
// exactly what the per-sample loop reads, after every call: at every rate, for
// mono, stereo and a missing second channel, in calls of 1 to 8192 frames, across
// a restart of the feed and a reset of the integrated measurement.
TEST(Loudness, BlockLoopReadsAsThePerSampleLoop)
{
  for (double fs : {44100.0, 48000.0, 96000.0, 192000.0})
  {
    // A tone with a level that moves and a burst of noise, 5 s.
    Signal s = Tone(fs, 5.0, 997.0, -12.0, 2);
    uint32_t seed = 5u;
    for (size_t i = 0; i < s[0].size(); ++i)
    {
      seed = seed * 1664525u + 1013904223u;
      const double t = static_cast<double>(i) / fs;
      s[0][i] *= 0.2 + 0.8 * std::fabs(std::sin(0.7 * t));
      s[1][i] = t > 2.0 && t < 2.5 ? static_cast<double>(seed >> 8) / 8388608.0 - 1.0 : 0.5 * s[1][i];
    }
    for (int channels : {1, 2, 3})
      for (int chunk : {1, 7, 256, 4801, 8192})
      {
        LoudnessMeter reference, block;
        reference.SetKernel(DspKernel::kReference);
        reference.Prepare(fs);
        block.Prepare(fs);
        ASSERT_NE(block.KernelInUse(), DspKernel::kReference);
        const int n = static_cast<int>(s[0].size());
        for (int pos = 0; pos < n; pos += chunk)
        {
          // channels 3: the second one missing.
          const double* ch[2] = {s[0].data() + pos, channels == 3 ? nullptr : s[1].data() + pos};
          const int frames = std::min(chunk, n - pos);
          if (pos / chunk == n / chunk / 2)
            for (LoudnessMeter* m : {&reference, &block})
            {
              m->RestartFeed();
              m->ResetIntegrated();
            }
          const int closed = reference.Process(ch, std::min(channels, 2), frames);
          ASSERT_EQ(block.Process(ch, std::min(channels, 2), frames), closed);
          ASSERT_EQ(block.ShortTermLufs(), reference.ShortTermLufs()) << fs << " " << channels << " " << chunk;
          ASSERT_EQ(block.IntegratedLufs(), reference.IntegratedLufs()) << fs << " " << channels << " " << chunk;
        }
        EXPECT_GT(block.IntegratedLufs(), -40.0);
      }
  }
}
