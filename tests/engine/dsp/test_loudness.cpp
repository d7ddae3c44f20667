// Loudness meter against libebur128 (an independent BS.1770 meter) and the
// standard's reference cases.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <vector>

#include "engine/dsp/LoudnessMeter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using Signal = std::vector<std::vector<double>>;

// Each channel gets the same sine, with 10^(peakDb/20) as its peak, so -20 gives 0.1. The channel
// numbered silentChannel stays at zero; the default of -1 matches no channel.
Signal Sine(double fs, double seconds, double freq, double peakDb, int channels, int silentChannel = -1)
{
  const size_t n = static_cast<size_t>(seconds * fs);
  Signal s(static_cast<size_t>(channels), std::vector<double>(n));
  const double a = std::pow(10.0, peakDb / 20.0);
  for (int c = 0; c < channels; ++c)
    for (size_t i = 0; i < n; ++i)
      s[static_cast<size_t>(c)][i] = c == silentChannel ? 0.0 : a * std::sin(2 * kPi * freq * static_cast<double>(i) / fs);
  return s;
}

// The signal needs one or two channels, because the pointer array holds two whatever count is
// passed on. The last call is shorter when chunk does not divide the length.
void Feed(LoudnessMeter& m, const Signal& s, int chunk = 512)
{
  const int n = static_cast<int>(s[0].size());
  for (int pos = 0; pos < n; pos += chunk)
  {
    const double* ch[2] = {s[0].data() + pos, s.size() > 1 ? s[1].data() + pos : nullptr};
    m.Process(ch, static_cast<int>(s.size()), std::min(chunk, n - pos));
  }
}

double Reference(const Signal& s, double fs, bool shortTerm)
{
  const unsigned nch = static_cast<unsigned>(s.size());
  ebur128_state* st = ebur128_init(nch, static_cast<unsigned long>(fs), EBUR128_MODE_I | EBUR128_MODE_S);
  const size_t n = s[0].size();
  // libebur128 takes interleaved frames, so in stereo the second channel of frame 1 lands at index
  // 3.
  std::vector<double> inter(n * nch);
  for (size_t i = 0; i < n; ++i)
    for (unsigned c = 0; c < nch; ++c)
      inter[i * nch + c] = s[c][i];
  ebur128_add_frames_double(st, inter.data(), n);
  double v = 0;
  if (shortTerm)
    ebur128_loudness_shortterm(st, &v);
  else
    ebur128_loudness_global(st, &v);
  ebur128_destroy(&st);
  return v;
}

// b needs at least as many channels as a, since the loop runs over a's channels.
Signal Concat(const Signal& a, const Signal& b)
{
  Signal s = a;
  for (size_t c = 0; c < s.size(); ++c)
    s[c].insert(s[c].end(), b[c].begin(), b[c].end());
  return s;
}

} // namespace

TEST(Loudness, BlockLengthFollowsTheRate)
{
  LoudnessMeter m;
  m.Prepare(48000);
  EXPECT_EQ(m.blockLength, 4800);
  m.Prepare(44100);
  EXPECT_EQ(m.blockLength, 4410);
  // These rates are taken as 48000, which gives the 4800-sample block again and finite filter
  // coefficients.
  for (double bad : {0.0, -1.0, std::nan("")})
  {
    m.Prepare(bad);
    EXPECT_EQ(m.blockLength, 4800);
    EXPECT_TRUE(std::isfinite(m.kWeighting[0][0].b0));
  }
}

TEST(Loudness, ReferenceSinesAtEveryRate)
{
  for (double fs : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
  {
    SCOPED_TRACE(fs);
    // A peak of 0.1 has a mean square of 0.005, about -23 dB, so one sounding channel reads -23
    // LUFS. Two equal channels add their power, 3 dB more, and read -20. Four seconds also fill
    // the 3 s short-term window.
    const auto one = Sine(fs, 4.0, 997.0, -20.0, 2, 1);
    const auto both = Sine(fs, 4.0, 997.0, -20.0, 2);
    LoudnessMeter m;
    m.Prepare(fs);
    Feed(m, one);
    EXPECT_NEAR(m.shortTermLufs, -23.0, 0.05);
    EXPECT_NEAR(m.integratedLufs, -23.0, 0.05);
    EXPECT_NEAR(m.integratedLufs, Reference(one, fs, false), 0.05);
    m.Prepare(fs);
    Feed(m, both);
    EXPECT_NEAR(m.shortTermLufs, -20.0, 0.05);
    EXPECT_NEAR(m.shortTermLufs, Reference(both, fs, true), 0.05);
  }
}

TEST(Loudness, GatingMatchesTheReferenceMeter)
{
  // Alternating -20 and -40 LUFS passages, then a stretch below the absolute gate.
  const double fs = 48000;
  // Five loud and four quiet passages average about -22.5 LUFS, which puts the relative gate 10 LU
  // lower, near -32.5. The -40 passages fall below it, and the -90 ending is already under the
  // absolute gate at -70. Without the relative gate the result would miss the -21 limit checked at
  // the end.
  Signal s = Sine(fs, 2.0, 1000.0, -17.0, 2);
  for (int k = 0; k < 4; ++k)
    s = Concat(Concat(s, Sine(fs, 2.0, 1000.0, -37.0, 2)), Sine(fs, 2.0, 1000.0, -17.0, 2));
  s = Concat(s, Sine(fs, 3.0, 1000.0, -90.0, 2));
  LoudnessMeter m;
  m.Prepare(fs);
  // 333 does not divide the 4800-sample block, so block ends fall inside calls.
  Feed(m, s, 333);
  const double ref = Reference(s, fs, false);
  EXPECT_NEAR(m.integratedLufs, ref, 0.1);
  EXPECT_GT(m.integratedLufs, -21.0); // the quiet passages are gated out
}

TEST(Loudness, ShortTermRisesOverThreeSeconds)
{
  LoudnessMeter m;
  m.Prepare(48000);
  Feed(m, Sine(48000, 4.0, 997.0, -20.0, 2));
  const double settled = m.shortTermLufs;
  m.RestartFeed();
  EXPECT_EQ(m.shortTermLufs, -150.0);
  Feed(m, Sine(48000, 1.0, 997.0, -20.0, 2), 4800);
  // One second of tone is averaged over the full three, as if silence came before it: 10
  // log10(1/3) is about -4.8 dB, so the reading is near -24.8.
  EXPECT_NEAR(m.shortTermLufs, settled + 10 * std::log10(1.0 / 3.0), 0.05);
}

TEST(Loudness, ResetAndRestartOfTheIntegratedMeasurement)
{
  const auto tone = Sine(48000, 0.1, 997.0, -20.0, 2); // exactly one block
  LoudnessMeter m;
  m.Prepare(48000);
  for (int b = 0; b < 10; ++b)
    Feed(m, tone, 4800);
  const double before = m.integratedLufs;
  ASSERT_GT(before, -30.0);

  // RestartFeed keeps the integrated value until four new blocks form a gating block.
  m.RestartFeed();
  for (int b = 0; b < 3; ++b)
  {
    Feed(m, tone, 4800);
    EXPECT_EQ(m.integratedLufs, before);
  }

  // At a block boundary: four whole blocks before the value moves.
  m.ResetIntegrated();
  // The three blocks fed since RestartFeed must not count towards the new measurement. If they
  // did, the first block here would complete a gating block and move the value.
  for (int b = 0; b < 3; ++b)
  {
    Feed(m, tone, 4800);
    EXPECT_EQ(m.integratedLufs, -150.0) << b;
  }
  Feed(m, tone, 4800);
  EXPECT_GT(m.integratedLufs, -30.0);

  // In the middle of a block: the partial block and four more.
  const double* ch[2] = {tone[0].data(), tone[1].data()};
  // Half a block, so the reset that follows lands with 2400 samples already summed.
  m.Process(ch, 2, 2400);
  m.ResetIntegrated();
  m.Process(ch, 2, 2400); // closes the skipped block
  // If the block that was open at the reset counted, the third pass would already complete a
  // gating block.
  for (int b = 0; b < 3; ++b)
  {
    Feed(m, tone, 4800);
    EXPECT_EQ(m.integratedLufs, -150.0) << b;
  }
  Feed(m, tone, 4800);
  EXPECT_GT(m.integratedLufs, -30.0);
}

TEST(Loudness, LoudBlocksGoToTheTopBinAndBadSamplesNowhere)
{
  LoudnessMeter m;
  m.Prepare(48000);
  Feed(m, Sine(48000, 1.0, 997.0, +20.0, 2)); // far above +10 LUFS
  EXPECT_GT(m.histogramCount[LoudnessMeter::kBins - 1], 0u);

  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()})
  {
    // Prepare has to empty the histogram, since the loud tone, and later the previous pass, leave
    // entries that would spoil the zero count below.
    m.Prepare(48000);
    auto s = Sine(48000, 1.0, 997.0, -20.0, 2);
    // Sample 1000 lies in the first block. The weighting filters are recursive, so the bad value
    // stays in their state and spoils the later blocks too, not just this one.
    s[0][1000] = bad;
    Feed(m, s);
    uint32_t entries = 0;
    for (uint32_t c : m.histogramCount)
      entries += c;
    EXPECT_EQ(entries, 0u);
    EXPECT_EQ(m.integratedLufs, -150.0);
    EXPECT_EQ(m.shortTermLufs, -150.0);
    // RestartFeed brings the meter back.
    m.RestartFeed();
    Feed(m, Sine(48000, 1.0, 997.0, -20.0, 2));
    EXPECT_TRUE(std::isfinite(m.shortTermLufs));
    // Only 1 s follows the restart, so the reading is near -24.8 rather than -20, hence the loose
    // limit.
    EXPECT_GT(m.shortTermLufs, -30.0);
  }
}
