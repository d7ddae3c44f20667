/*
 * Checks a three-band EQ from the single biquad up to the running processor, plus the curve that
 * maps a 0 to 1 control position to dB. Expected responses come from analog formulas written out
 * again here, so an error in a design function does not cancel itself out. Audio tests feed noise
 * or an impulse through Process in place and then compare the samples, a measured response or the
 * internal band state. Order matters throughout: a target set before Prepare or Reset is in force
 * at once, while one set after samples have run is approached by a glide.
 */
#include "dsp/BiquadDesign.h"
#include "dsp/EqTables.h"
#include "dsp/EqTravel.h"
#include "dsp/ThreeBandEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "support/Signals.h"

// The bands' designs and the glide state, which the tests check against the tables and closed forms.
struct ThreeBandEqTestAccess
{
  // These accessors return references to the live members, so calling one again after more samples
  // shows the new state. A value that has to survive further processing must be copied first, as
  // GlideTimingAndSnap does with b0.
  static auto& bands(ThreeBandEq& e) { return e.bands; }
  static auto& sampleRate(ThreeBandEq& e) { return e.sampleRate; }
  static auto& channels(ThreeBandEq& e) { return e.channels; }
  static auto& rateIndex(ThreeBandEq& e) { return e.rateIndex; }
  static auto& smoothing(ThreeBandEq& e) { return e.smoothing; }
  static auto& tick(ThreeBandEq& e) { return e.tick; }
  static auto& fresh(ThreeBandEq& e) { return e.fresh; }
};

namespace {

using testsupport::kPi;
using testsupport::Noise;

using cd = std::complex<double>;

// Response of a designed section at f, evaluated plainly from its coefficients.
cd SectionResponse(const BiquadCoefficients& c, double f, double fs)
{
  // z1 is one sample of delay on the unit circle; at f = fs / 4 it is -j. The denominator starts
  // with a literal 1, so the coefficients must already be divided by a0, and a1 and a2 enter with
  // a plus sign.
  const cd z1 = std::polar(1.0, -2.0 * kPi * f / fs);
  return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

// The cookbook's analog prototypes, normalised to w0 = 1; the bilinear transform
// prewarped at w0 maps digital f to s = j tan(pi f / fs) / tan(pi f0 / fs).
enum class Kind
{
  Peak,
  LowShelf,
  HighShelf,
  LowPass,
  HighPass,
  AllPass
};

// Returns the complex response, so callers can compare phase as well as magnitude. At f = f0 the
// mapped s is exactly j, which makes the formulas easy to check by hand. The pass and all-pass
// kinds ignore gainDb.
cd Prototype(Kind k, double f, double f0, double q, double gainDb, double fs)
{
  // A is the square root of the linear gain. For 6 dB it is 1.4125, and the peak formula at s = j
  // gives (A / q) / (1 / (A * q)) = A * A = 1.995, which is 6 dB again.
  const double A = std::pow(10.0, gainDb / 40.0);
  // The centre is capped because the tangent turns negative past fs / 2. A request for 30000 Hz at
  // 48 kHz becomes 23520 Hz here, and the design functions have to apply the same cap to match.
  const double f0c = std::min(f0, 0.49 * fs);
  const cd s(0.0, std::tan(kPi * f / fs) / std::tan(kPi * f0c / fs));
  const double r = std::sqrt(A) / q;
  switch (k)
  {
  case Kind::Peak:
    return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
  // The limits show which side is shelved: at s = 0 this is A * A, the full gain, and for large s
  // it tends to A / A = 1. The high shelf below swaps the two ends.
  case Kind::LowShelf:
    return A * (s * s + r * s + A) / (A * s * s + r * s + 1.0);
  case Kind::HighShelf:
    return A * (A * s * s + r * s + 1.0) / (s * s + r * s + A);
  case Kind::LowPass:
    return 1.0 / (s * s + s / q + 1.0);
  case Kind::HighPass:
    return s * s / (s * s + s / q + 1.0);
  case Kind::AllPass:
    return (s * s - s / q + 1.0) / (s * s + s / q + 1.0);
  }
  return 1.0;
}

// Points are evenly spaced in the logarithm and include both ends: 20 to 20000 with n = 4 gives
// 20, 200, 2000 and 20000. n must be at least 2, since the exponent divides by n - 1.
std::vector<double> LogGrid(double lo, double hi, int n)
{
  std::vector<double> f;
  for (int i = 0; i < n; ++i)
    f.push_back(lo * std::pow(hi / lo, static_cast<double>(i) / (n - 1)));
  return f;
}

// Filters both buffers in place, and filter and glide state carry over from block to block. r must
// be at least as long as l, because only l sets the length. The last block is whatever remains:
// 3000 samples in blocks of 256 end with one of 184.
void RunEq(ThreeBandEq& eq, std::vector<double>& l, std::vector<double>& r, int block = 256)
{
  for (size_t pos = 0; pos < l.size(); pos += static_cast<size_t>(block))
  {
    const int n = static_cast<int>(std::min(l.size() - pos, static_cast<size_t>(block)));
    double* ch[2] = {l.data() + pos, r.data() + pos};
    eq.Process(ch, n);
  }
}

// Measured response of the EQ at the given frequencies, from its impulse response.
std::vector<cd> MeasuredResponse(ThreeBandEq& eq, const std::vector<double>& freqs)
{
  // 65536 samples are about 1.4 s at 48 kHz. The window has to outlast the ringing of the lowest
  // filters, because a tail cut short would show up as an error in the measured response.
  const int n = 1 << 16;
  std::vector<double> l(static_cast<size_t>(n), 0.0), r(static_cast<size_t>(n), 0.0);
  // Both channels get the impulse but only the left output is evaluated, so this works for an EQ
  // prepared with one channel too. The gains must have settled beforehand, as a glide would change
  // the filter while the impulse rings.
  l[0] = r[0] = 1.0;
  RunEq(eq, l, r);
  std::vector<cd> h;
  for (double f : freqs)
  {
    // The Fourier sum is taken directly at each requested frequency, so no result is rounded to an
    // FFT bin. The rate comes from the EQ itself, which means Prepare must have run.
    cd acc = 0.0;
    const double w = -2.0 * kPi * f / ThreeBandEqTestAccess::sampleRate(eq);
    for (int i = 0; i < n; ++i)
      acc += l[static_cast<size_t>(i)] * std::polar(1.0, w * i);
    h.push_back(acc);
  }
  return h;
}

struct GivenRow
{
  int band;      // 0 Low, 1 Mid, 2 High
  double gainDb; // target that selects exactly this row
  Kind kinds[3];
  double rows[3][3]; // freq, q, gain as given for the 48 kHz set
  // Only the first count entries of kinds and rows are given; the others are zero-initialised.
  // Loops must stop at count, because a q of 0 would make Prototype divide by zero.
  int count;
};

// The measured 48 kHz rows the calibration starts from.
const GivenRow kGivenRows[] = {
  {0, 0.027025, {Kind::LowShelf, Kind::Peak}, {{754.863242, 0.599266, 0.026434}, {2527.180715, 0.337534, 0.02869}}, 2},
  {0,
   1.064297,
   {Kind::LowShelf, Kind::Peak},
   {{707.374005, 0.500713, 1.065613}, {1542.183502, 0.476982, -0.481573}},
   2},
  {0,
   9.769028,
   {Kind::LowShelf, Kind::Peak},
   {{111.221132, 0.484325, 10.198821}, {362.833914, 0.538909, -3.325418}},
   2},
  {2,
   0.109906,
   {Kind::Peak, Kind::HighShelf, Kind::Peak},
   {{11886.750857, 1.006445, 0.115227}, {16656.026172, 0.506426, 0.000956}, {7467.565, 0.556148, -0.011507}},
   3},
  {2,
   6.937925,
   {Kind::Peak, Kind::HighShelf, Kind::Peak},
   {{10807.932232, 0.430949, 9.964639}, {18787.651682, 0.572398, 2.130281}, {5465.184379, 0.278052, -4.203874}},
   3},
  {1, 0.527364, {Kind::Peak}, {{502.07348, 4.53756, 0.542667}}, 1},
  {1, 6.595622, {Kind::Peak}, {{503.063832, 0.70002, 6.589635}}, 1},
  {1, -0.178756, {Kind::Peak}, {{555.802716, 0.870326, -0.175736}}, 1},
  {1, -7.036021, {Kind::Peak}, {{511.957818, 0.548281, -7.027832}}, 1},
};

// Low and High use one table for both signs, while Mid has separate boost and cut tables.
// Breakpoints are stored as magnitudes even for cuts, so -0.178756 is looked up as 0.178756 in the
// Mid cut table, whose section gains keep their minus sign.
const EqTable& TableOf(int band, double gainDb)
{
  if (band == 0)
    return kEqLowTable;
  if (band == 2)
    return kEqHighTable;
  return gainDb < 0.0 ? kEqMidCutTable : kEqMidBoostTable;
}
} // namespace

// Each design against the cookbook's analog prototype through the prewarped
// bilinear map, including frequencies above the 0.49 fs cap.
TEST(BiquadDesign, MatchesCookbookPrototypes)
{
  struct Case
  {
    Kind kind;
    double f0, q, gainDb, fs;
  };
  const Case cases[] = {
    {Kind::Peak, 1000.0, 0.7, 6.0, 48000.0},
    {Kind::Peak, 502.0, 4.5, -7.0, 44100.0},
    {Kind::Peak, 30000.0, 1.0, 3.0, 48000.0},
    {Kind::LowShelf, 111.0, 0.48, 10.2, 48000.0},
    {Kind::LowShelf, 750.0, 0.6, -4.0, 96000.0},
    {Kind::HighShelf, 6000.0, 0.70710678, 12.0, 48000.0},
    {Kind::HighShelf, 18787.0, 0.57, 2.1, 44100.0},
    {Kind::LowPass, 157.0, 0.70710678, 0.0, 48000.0},
    {Kind::HighPass, 2700.0, 0.70710678, 0.0, 192000.0},
    {Kind::AllPass, 2700.0, 0.70710678, 0.0, 44100.0},
  };
  for (const Case& c : cases)
  {
    BiquadCoefficients k;
    switch (c.kind)
    {
    case Kind::Peak:
      k = DesignPeak(c.f0, c.q, c.gainDb, c.fs);
      break;
    case Kind::LowShelf:
      k = DesignLowShelf(c.f0, c.q, c.gainDb, c.fs);
      break;
    case Kind::HighShelf:
      k = DesignHighShelf(c.f0, c.q, c.gainDb, c.fs);
      break;
    case Kind::LowPass:
      k = DesignLowPass(c.f0, c.q, c.fs);
      break;
    case Kind::HighPass:
      k = DesignHighPass(c.f0, c.q, c.fs);
      break;
    case Kind::AllPass:
      k = DesignAllPass(c.f0, c.q, c.fs);
      break;
    }
    // The grid stops at 0.48 fs because the tangent in the frequency map grows without bound
    // towards fs / 2; at 0.48 fs it is already about 15.9.
    for (double f : LogGrid(10.0, 0.48 * c.fs, 60))
    {
      const cd got = SectionResponse(k, f, c.fs);
      const cd want = Prototype(c.kind, f, c.f0, c.q, c.gainDb, c.fs);
      // The complex difference catches phase errors that a magnitude check would miss. The fixed
      // 1e-12 matters deep in a stop band: the 2700 Hz high-pass at 10 Hz has a magnitude near
      // 1.4e-5, so the relative part alone would allow only about 1.4e-14.
      EXPECT_NEAR(std::abs(got - want), 0.0, 1e-9 * std::abs(want) + 1e-12)
        << "kind " << static_cast<int>(c.kind) << " f0 " << c.f0 << " at " << f << " Hz";
      EXPECT_NEAR(BiquadMagnitude(k, f, c.fs), std::abs(want), 1e-9 * std::abs(want) + 1e-12);
    }
  }
}

// The nine measured rows are the 48 kHz set's rows, and a band set to their
// gain filters exactly like those sections (measured from the impulse response).
TEST(ThreeBandEq, GivenRowsAndTheirResponses)
{
  const auto freqs = LogGrid(20.0, 20000.0, 24);
  for (const GivenRow& row : kGivenRows)
  {
    const EqTable& t = TableOf(row.band, row.gainDb);
    int k = 0;
    // If nothing matches, k ends at breakpointCount. The assertion after the loop then stops the
    // test before k is used as an index past the last row.
    while (k < t.breakpointCount && std::fabs(t.breakpointDb[k] - std::fabs(row.gainDb)) > 1e-12)
      ++k;
    ASSERT_LT(k, t.breakpointCount);
    for (int s = 0; s < row.count; ++s)
    {
      // The indices run rate, breakpoint, section, and rate index 1 is 48 kHz. The comparison is
      // exact, so changing even the last digit of a stored row fails here.
      EXPECT_EQ(t.rateSets[1][k][s].freqHz, row.rows[s][0]);
      EXPECT_EQ(t.rateSets[1][k][s].q, row.rows[s][1]);
      EXPECT_EQ(t.rateSets[1][k][s].gainDb, row.rows[s][2]);
    }

    ThreeBandEq eq;
    // The target is set before Prepare so that the band starts on it. Set after samples had run,
    // it would glide and the impulse would measure a moving filter.
    eq.SetBandTargetDb(row.band, row.gainDb);
    eq.Prepare(48000.0, 2);
    ASSERT_EQ(ThreeBandEqTestAccess::bands(eq)[row.band].sectionCount, row.count);
    const auto h = MeasuredResponse(eq, freqs);
    for (size_t i = 0; i < freqs.size(); ++i)
    {
      cd want = 1.0;
      // The sections run in series, so their complex responses multiply and their dB values add.
      for (int s = 0; s < row.count; ++s)
        want *= Prototype(row.kinds[s], freqs[i], row.rows[s][0], row.rows[s][1], row.rows[s][2], 48000.0);
      EXPECT_NEAR(20.0 * std::log10(std::abs(h[i])), 20.0 * std::log10(std::abs(want)), 1e-6)
        << "band " << row.band << " gain " << row.gainDb << " at " << freqs[i] << " Hz";
    }
  }
}

// A Low or High cut uses the boost row with every gain negated: the cut's
// response is the boost's inverse.
TEST(ThreeBandEq, LowAndHighCutsInvertTheBoost)
{
  const auto freqs = LogGrid(20.0, 20000.0, 16);
  // Mid is left out because its cuts come from a table of their own and need not mirror its
  // boosts. For the other two, negating the gain turns A into 1 / A, which makes each peak or
  // shelf formula its own reciprocal, so the product of both responses has a magnitude of 1.
  for (int band : {0, 2})
    for (double g : {0.01, 0.8, 4.0, 6.0})
    {
      ThreeBandEq boost, cut;
      boost.SetBandTargetDb(band, g);
      cut.SetBandTargetDb(band, -g);
      boost.Prepare(44100.0, 1);
      cut.Prepare(44100.0, 1);
      const auto hb = MeasuredResponse(boost, freqs);
      const auto hc = MeasuredResponse(cut, freqs);
      for (size_t i = 0; i < freqs.size(); ++i)
        EXPECT_NEAR(20.0 * std::log10(std::abs(hb[i] * hc[i])), 0.0, 1e-6) << band << " " << g << " " << freqs[i];
    }
}

TEST(ThreeBandEq, LookupBelowBetweenAndAboveBreakpoints)
{
  ThreeBandEq eq;
  eq.Prepare(48000.0, 2);

  // Below the first breakpoint: first row, gains in proportion.
  auto s = eq.LookupSections(kEqLowTable, 0.01);
  EXPECT_EQ(s[0].freqHz, 754.863242);
  EXPECT_EQ(s[0].q, 0.599266);
  // Only the gain shrinks, by 0.01 / 0.027025, to about 0.00978 dB; frequency and q stay those of
  // the first row. The sections thus fade to neutral towards 0 dB without moving in frequency.
  EXPECT_NEAR(s[0].gainDb, 0.026434 * 0.01 / 0.027025, 1e-15);
  EXPECT_NEAR(s[1].gainDb, 0.02869 * 0.01 / 0.027025, 1e-15);

  // High at its 6 dB limit: inside the last segment.
  const auto& set = kEqHighTable.rateSets[1];
  // t is the position between breakpoints 16 and 17, here about 0.0676. Frequency and q are
  // interpolated by ratio, but gain linearly in dB, because section gains can be negative and then
  // have no logarithm.
  const double t = (6.0 - 5.931963) / (6.937925 - 5.931963);
  s = eq.LookupSections(kEqHighTable, 6.0);
  for (int k = 0; k < 3; ++k)
  {
    const EqSection& a = set[16][k];
    const EqSection& b = set[17][k];
    EXPECT_NEAR(s[static_cast<size_t>(k)].freqHz, a.freqHz * std::pow(b.freqHz / a.freqHz, t), 1e-9);
    EXPECT_NEAR(s[static_cast<size_t>(k)].q, a.q * std::pow(b.q / a.q, t), 1e-12);
    EXPECT_NEAR(s[static_cast<size_t>(k)].gainDb, a.gainDb + t * (b.gainDb - a.gainDb), 1e-12);
  }

  // Above the last breakpoint: the last row unchanged.
  s = eq.LookupSections(kEqMidBoostTable, 9.0);
  // Asking for 9 dB still gives 6.589635 dB. Unlike below the first breakpoint, the gain is not
  // scaled by the request, so the table's last row is the limit of the band.
  EXPECT_NEAR(s[0].freqHz, 503.063832, 1e-9);
  EXPECT_NEAR(s[0].q, 0.70002, 1e-12);
  EXPECT_NEAR(s[0].gainDb, 6.589635, 1e-12);
  // Unused sections are neutral.
  EXPECT_EQ(s[1].gainDb, 0.0);
  EXPECT_EQ(s[2].gainDb, 0.0);
}

// Every rate's set sounds like the 48 kHz set, at the breakpoints and at the
// rows the lookup forms between them.
TEST(ThreeBandEq, EveryRateMatchesThe48kHzResponse)
{
  // These three arrays are parallel and indexed by ti, so a new table needs an entry in each. The
  // Mid cut table gets sign -1 because its breakpoints are magnitudes. Low and High are driven as
  // boosts only, since their cuts are the inverse.
  const EqTable* tables[] = {&kEqLowTable, &kEqHighTable, &kEqMidBoostTable, &kEqMidCutTable};
  const double sign[] = {1.0, 1.0, 1.0, -1.0};
  const int bandOf[] = {0, 2, 1, 1};
  for (int ti = 0; ti < 4; ++ti)
  {
    const EqTable& t = *tables[ti];
    std::vector<double> gains;
    for (int k = 0; k < t.breakpointCount; ++k)
    {
      gains.push_back(t.breakpointDb[k]);
      // Adding the midpoint of each pair covers rows that exist only through interpolation. A
      // table with n breakpoints yields 2n - 1 gains.
      if (k + 1 < t.breakpointCount)
        gains.push_back(0.5 * (t.breakpointDb[k] + t.breakpointDb[k + 1]));
    }
    for (int ri = 0; ri < kNumStandardRates; ++ri)
    {
      const double fs = kStandardRates[ri];
      ThreeBandEq eq, ref;
      eq.Prepare(fs, 1);
      ref.Prepare(48000.0, 1);
      ASSERT_EQ(ThreeBandEqTestAccess::rateIndex(eq), ri);
      for (int k = 0; k < t.breakpointCount; ++k)
        for (int s = 0; s < t.sectionCount; ++s)
        {
          const EqSection& e = t.rateSets[ri][k][s];
          // A frequency above 0.49 fs would be capped by the design and no longer be the one
          // stored; at 44100 Hz the limit is 21609 Hz. A NaN frequency or q fails as well, since
          // comparisons with NaN are false.
          ASSERT_TRUE(e.freqHz > 0.0 && e.freqHz <= 0.49 * fs && e.q > 0.0 && std::isfinite(e.gainDb));
        }
      double worst = 0.0;
      for (double g : gains)
      {
        const int band = bandOf[ti];
        eq.SetBandTargetDb(band, sign[ti] * g);
        ref.SetBandTargetDb(band, sign[ti] * g);
        // Reset moves the band to its new target and redesigns the sections. No samples are
        // processed in this loop, so without it the coefficients would still belong to an earlier
        // gain.
        eq.Reset();
        ref.Reset();
        for (double f : LogGrid(20.0, 20000.0, 40))
        {
          double m = 1.0, mr = 1.0;
          for (int s = 0; s < ThreeBandEqTestAccess::bands(eq)[band].sectionCount; ++s)
          {
            const BiquadSection& a = ThreeBandEqTestAccess::bands(eq)[band].sections[0][s];
            const BiquadSection& b = ThreeBandEqTestAccess::bands(ref)[band].sections[0][s];
            m *= std::abs(SectionResponse({a.b0, a.b1, a.b2, a.a1, a.a2}, f, fs));
            mr *= std::abs(SectionResponse({b.b0, b.b1, b.b2, b.a1, b.a2}, f, 48000.0));
          }
          // Each side is evaluated at its own sample rate but at the same frequency in Hz. The
          // limit of 0.02 dB on the worst point is a magnitude ratio of about 1.0023; phase is not
          // compared.
          worst = std::max(worst, std::fabs(20.0 * std::log10(m / mr)));
        }
      }
      EXPECT_LT(worst, 0.02) << "table " << ti << " at " << fs;
    }
  }
}

// Samples are compared for equality, not within a tolerance. That holds only if a band at 0 dB is
// skipped, because running even a neutral filter could round the last bits.
TEST(ThreeBandEq, AllTargetsZeroIsBitExact)
{
  for (double fs : {44100.0, 48000.0, 96000.0})
  {
    ThreeBandEq eq;
    eq.Prepare(fs, 2);
    auto l = Noise(3000, 1, 1.0), r = Noise(3000, 2, 1.0);
    const auto l0 = l, r0 = r;
    RunEq(eq, l, r, 100);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
  }

  // A band glided back to 0 switches off with its states cleared and passes
  // the signal bit-exact again.
  ThreeBandEq eq;
  eq.Prepare(48000.0, 2);
  eq.SetBandTargetDb(1, 4.0);
  auto l = Noise(4800, 3, 1.0), r = Noise(4800, 4, 1.0);
  RunEq(eq, l, r);
  EXPECT_TRUE(ThreeBandEqTestAccess::bands(eq)[1].active);
  eq.SetBandTargetDb(1, 0.0);
  // One second is 50 time constants of the 20 ms glide. Falling from about 4 dB to the 0.0001 dB
  // snap takes roughly 11 of them, so the band has switched off long before the end. Without the
  // snap the gain would not be exactly 0 as checked below.
  l = Noise(48000, 5, 1.0);
  r = Noise(48000, 6, 1.0);
  RunEq(eq, l, r);
  EXPECT_FALSE(ThreeBandEqTestAccess::bands(eq)[1].active);
  EXPECT_EQ(ThreeBandEqTestAccess::bands(eq)[1].currentDb, 0.0);
  EXPECT_EQ(ThreeBandEqTestAccess::bands(eq)[1].sections[0][0].z1, 0.0);
  EXPECT_EQ(ThreeBandEqTestAccess::bands(eq)[1].sections[1][0].z2, 0.0);
  l = Noise(1000, 7, 1.0);
  r = Noise(1000, 8, 1.0);
  const auto l0 = l, r0 = r;
  RunEq(eq, l, r);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
}

// 20 ms one-pole evaluated on the first sample of every 32-sample tick, the
// redesign with it, and the snap within 0.0001 dB.
TEST(ThreeBandEq, GlideTimingAndSnap)
{
  const double fs = 48000.0;
  // The share of the remaining distance covered per tick: 32 / 960 = 1 / 30 of a time constant, so
  // a is about 0.0328 and the first tick of a 5 dB move covers 0.164 dB.
  const double a = 1.0 - std::exp(-32.0 / (0.02 * fs));
  ThreeBandEq eq;
  eq.Prepare(fs, 2);
  // A single sample opens a tick and leaves 31 samples of it to run. It also ends the fresh state,
  // so the target set next has to glide.
  std::vector<double> l(1, 0.0), r(1, 0.0);
  RunEq(eq, l, r); // tick 1, fresh cleared
  EXPECT_FALSE(ThreeBandEqTestAccess::fresh(eq));
  eq.SetBandTargetDb(2, 5.0);

  auto step = [&](int n) {
    std::vector<double> x(static_cast<size_t>(n), 0.1), y(static_cast<size_t>(n), 0.1);
    RunEq(eq, x, y, n);
  };
  step(31); // rest of the current tick: nothing moves
  EXPECT_EQ(ThreeBandEqTestAccess::bands(eq)[2].currentDb, 0.0);
  EXPECT_FALSE(ThreeBandEqTestAccess::bands(eq)[2].active);
  step(1); // first sample of a tick
  EXPECT_NEAR(ThreeBandEqTestAccess::bands(eq)[2].currentDb, 5.0 * a, 1e-12);
  EXPECT_TRUE(ThreeBandEqTestAccess::bands(eq)[2].active);
  const double b0 = ThreeBandEqTestAccess::bands(eq)[2].sections[0][0].b0;
  step(31);
  EXPECT_EQ(ThreeBandEqTestAccess::bands(eq)[2].sections[0][0].b0, b0);
  step(1);
  // After two ticks the distance left is (1 - a) squared, which puts the gain at about 0.322 dB.
  // The changed b0 below shows that the coefficients move with the gain and only on ticks.
  EXPECT_NEAR(ThreeBandEqTestAccess::bands(eq)[2].currentDb, 5.0 * (1.0 - (1.0 - a) * (1.0 - a)), 1e-12);
  EXPECT_NE(ThreeBandEqTestAccess::bands(eq)[2].sections[0][0].b0, b0);

  // 20 ms = 30 ticks: the remaining distance is 1/e of the start.
  step(28 * 32);
  EXPECT_NEAR(5.0 - ThreeBandEqTestAccess::bands(eq)[2].currentDb, 5.0 * std::exp(-1.0), 1e-9);

  // Within 0.0001 dB the gain snaps to the target exactly.
  const int ticks = static_cast<int>(std::ceil(std::log(0.0001 / 5.0) / std::log(1.0 - a))) + 2;
  step(ticks * 32);
  EXPECT_EQ(ThreeBandEqTestAccess::bands(eq)[2].currentDb, 5.0);

  // A fresh EQ applies a new target by Reset, without a glide.
  ThreeBandEq fresh;
  fresh.Prepare(fs, 2);
  EXPECT_TRUE(ThreeBandEqTestAccess::fresh(fresh));
  fresh.SetBandTargetDb(0, -3.0);
  fresh.Reset();
  EXPECT_EQ(ThreeBandEqTestAccess::bands(fresh)[0].currentDb, -3.0);
}

TEST(ThreeBandEq, RateChoice)
{
  struct Case
  {
    double fs;
    int index;
  };
  // Several rates sit close to a switching point. Between 44100 and 48000 it is at sqrt(44100 *
  // 48000) = 46008.7 Hz, so 46000 picks index 0 and 46100 index 1. The 66000 case tells the
  // logarithmic rule from a linear one: the plain average of 48000 and 88200 is 68100 and would
  // pick index 1.
  const Case cases[] = {{8000.0, 0},   {44100.0, 0}, {46000.0, 0},  {46100.0, 1},  {48000.0, 1},  {60000.0, 1},
                        {66000.0, 2},  {88200.0, 2}, {96000.0, 3},  {130000.0, 3}, {176400.0, 4}, {192000.0, 5},
                        {384000.0, 5}, {0.0, 1},     {-44100.0, 1}, {NAN, 1},      {INFINITY, 1}};
  for (const Case& c : cases)
  {
    ThreeBandEq eq;
    eq.SetBandTargetDb(0, 3.0);
    eq.Prepare(c.fs, 2);
    EXPECT_EQ(ThreeBandEqTestAccess::rateIndex(eq), c.index) << c.fs;
    EXPECT_TRUE(ThreeBandEqTestAccess::sampleRate(eq) > 0.0 && std::isfinite(ThreeBandEqTestAccess::sampleRate(eq)))
      << c.fs;
    EXPECT_TRUE(std::isfinite(ThreeBandEqTestAccess::bands(eq)[0].sections[0][0].b0) &&
                std::isfinite(ThreeBandEqTestAccess::bands(eq)[0].sections[0][1].a1));
  }
  // A rate that is not usable is treated as 48000.
  ThreeBandEq bad, good;
  bad.SetBandTargetDb(2, 4.0);
  good.SetBandTargetDb(2, 4.0);
  bad.Prepare(NAN, 2);
  good.Prepare(48000.0, 2);
  EXPECT_EQ(ThreeBandEqTestAccess::sampleRate(bad), 48000.0);
  EXPECT_EQ(ThreeBandEqTestAccess::smoothing(bad), ThreeBandEqTestAccess::smoothing(good));
  EXPECT_EQ(ThreeBandEqTestAccess::bands(bad)[2].sections[1][2].b1,
            ThreeBandEqTestAccess::bands(good)[2].sections[1][2].b1);

  // At the logarithmic midpoint of two standard rates the lower one wins; just
  // above it the upper one.
  for (int i = 0; i + 1 < kNumStandardRates; ++i)
  {
    const double mid = std::sqrt(kStandardRates[i] * kStandardRates[i + 1]);
    // The offset of one part in a million is about 0.05 Hz at the lowest midpoint, so the tie and
    // both of its sides are tested separately.
    for (double x : {mid, mid * (1.0 - 1e-6), mid * (1.0 + 1e-6)})
    {
      ThreeBandEq eq;
      eq.Prepare(x, 2);
      EXPECT_EQ(ThreeBandEqTestAccess::rateIndex(eq), x > mid ? i + 1 : i) << x;
    }
  }
}

TEST(ThreeBandEq, ZeroFramesMonoAndChannelClamp)
{
  {
    // Not prepared yet: the signal passes untouched, whatever the targets.
    ThreeBandEq unprepared;
    unprepared.SetBandTargetDb(1, 5.0);
    std::vector<double> l = Noise(100, 12, 1.0), r = Noise(100, 13, 1.0);
    const auto l0 = l;
    RunEq(unprepared, l, r);
    EXPECT_EQ(l, l0);
  }
  ThreeBandEq eq;
  eq.SetBandTargetDb(0, 6.0);
  eq.Prepare(48000.0, 1);
  EXPECT_EQ(ThreeBandEqTestAccess::channels(eq), 1);
  std::vector<double> l = Noise(512, 9, 1.0), r = Noise(512, 10, 1.0);
  const auto l0 = l, r0 = r;
  double* ch[2] = {l.data(), r.data()};
  // A call with zero frames must not count as processing. If it cleared fresh or advanced the
  // tick, the next target change would glide instead of being applied at once by Reset.
  eq.Process(ch, 0);
  EXPECT_TRUE(ThreeBandEqTestAccess::fresh(eq));
  EXPECT_EQ(ThreeBandEqTestAccess::tick(eq), 0);
  EXPECT_EQ(l, l0);
  eq.Process(ch, 512);
  EXPECT_FALSE(ThreeBandEqTestAccess::fresh(eq));
  EXPECT_NE(l, l0);
  EXPECT_EQ(r, r0); // mono: the second channel is never touched

  // Channel counts are clamped to 1 or 2, so 7 becomes 2 and -3 becomes 1.
  eq.Prepare(48000.0, 7);
  EXPECT_EQ(ThreeBandEqTestAccess::channels(eq), 2);
  eq.Prepare(48000.0, -3);
  EXPECT_EQ(ThreeBandEqTestAccess::channels(eq), 1);

  // Stereo channels are filtered alike.
  ThreeBandEq st;
  st.SetBandTargetDb(2, -4.5);
  st.Prepare(96000.0, 2);
  // b is copied from a before filtering, so any difference afterwards comes from the EQ. Blocks of
  // 77 do not divide into 32-sample ticks, which makes ticks cross block borders.
  std::vector<double> a = Noise(700, 11, 1.0), b = a;
  RunEq(st, a, b, 77);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, Noise(700, 11, 1.0));
}

// The curve is odd around 0.5, which stands for 0 dB, and has a knee halfway along each side. For
// Low, the stretch from 0.5 to 0.75 covers only 1.064297 dB and the rest goes up to 9.769028 dB.
// Mid has its knee at 3 of 6 dB, so its two parts have the same average slope.
TEST(EqTravel, ShapeRoundTrips)
{
  EXPECT_NEAR(EqTravelNormalizedToValue(0, 0.75), 1.064297, 1e-12);
  EXPECT_NEAR(EqTravelNormalizedToValue(0, 1.0), 9.769028, 1e-12);
  EXPECT_NEAR(EqTravelNormalizedToValue(0, 0.25), -1.064297, 1e-12);
  EXPECT_NEAR(EqTravelNormalizedToValue(0, 0.0), -9.769028, 1e-12);
  // The centre must be exactly 0, not merely close, because the EQ's bit-exact pass-through is
  // tested for targets of exactly 0.
  EXPECT_EQ(EqTravelNormalizedToValue(0, 0.5), 0.0);
  EXPECT_NEAR(EqTravelNormalizedToValue(1, 0.75), 3.0, 1e-12);
  EXPECT_NEAR(EqTravelNormalizedToValue(1, 1.0), 6.0, 1e-12);
  EXPECT_NEAR(EqTravelNormalizedToValue(2, 0.75), 1.024877, 1e-12);
  EXPECT_NEAR(EqTravelNormalizedToValue(7, 1.0), 6.0, 1e-12); // any other band is High
  EXPECT_NEAR(EqTravelValueToNormalized(0, 1.064297), 0.75, 1e-12);
  EXPECT_NEAR(EqTravelValueToNormalized(0, 9.769028), 1.0, 1e-12);
  EXPECT_EQ(EqTravelValueToNormalized(0, 0.0), 0.5);
  // Values out of range stop at the ends of the travel and NaN falls back to the centre, in both
  // directions, so a bad input cannot produce a position outside 0 to 1.
  EXPECT_EQ(EqTravelValueToNormalized(0, 20.0), 1.0);
  EXPECT_EQ(EqTravelValueToNormalized(2, -20.0), 0.0);
  EXPECT_EQ(EqTravelValueToNormalized(1, NAN), 0.5);
  EXPECT_EQ(EqTravelNormalizedToValue(1, NAN), 0.0);
  EXPECT_NEAR(EqTravelNormalizedToValue(1, 1.5), 6.0, 1e-12);

  // Quarter of each side's travel: halfway to the knee.
  EXPECT_NEAR(EqTravelNormalizedToValue(0, 0.625), 0.5 * 1.064297, 1e-12);
  for (int band = 0; band < 3; ++band)
    for (int i = 0; i <= 200; ++i)
    {
      // 201 positions from 0 to 1 include both ends, the centre and the knees at 0.25 and 0.75.
      // The round trip works only inside this range, since clamping discards anything beyond it.
      const double x = i / 200.0;
      EXPECT_NEAR(EqTravelValueToNormalized(band, EqTravelNormalizedToValue(band, x)), x, 1e-12);
    }
}
