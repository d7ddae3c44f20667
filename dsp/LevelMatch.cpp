/*
 * Predicts how many dB louder the current settings make the signal and turns that into a gain that
 * cancels it. PredictLoudnessChange carries two sums through the chain: the loudness change so
 * far, and the level that reaches the next stage. Gain and the three EQ bands add to both; the
 * glue tables are then read at the resulting level, and the limiter table at the level the glue
 * leaves. The lookups hold positions inside their tables, apart from the limiter's, which
 * extrapolates upwards.
 */
#include "dsp/LevelMatch.h"
#include "dsp/EqTravel.h"

#include <algorithm>
#include <cmath>

namespace {

double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Linear lookup over evenly spaced points with the position held inside [0, n-1].
template <int N> double Linear(const double (&t)[N], double x)
{
  if (!(x > 0.0)) // NaN too
    return t[0];
  if (x >= N - 1)
    return t[N - 1];
  const int i = static_cast<int>(x);
  return t[i] + (t[i + 1] - t[i]) * (x - i);
}

} // namespace

double LevelMatchEqLookup(const double (&table)[kLevelMatchEqPoints], double x) { return Linear(table, x); }

double LevelMatchGlueLookup(const double (&table)[kLevelMatchGlueRows][kLevelMatchGlueColumns], double amount,
                            double level)
{
  // NaN reads row 0 and column 0; infinities read the last row or column.
  double a = amount / 12.5;
  if (!(a > 0.0))
    a = 0.0;
  else if (a > 16.0)
    a = 16.0;
  // Held to 15 so that row i + 1 exists. Amount 200 gives a = 16, i = 15 and f = 1, which reads
  // row 16 alone.
  const int i = std::min(static_cast<int>(a), 15);
  const double f = a - i;
  // Columns are 1 dB apart: -48 dB is column 0 and +12 dB is column 60.
  const double c = level + 48.0;
  return (1.0 - f) * Linear(table[i], c) + f * Linear(table[i + 1], c);
}

double LevelMatchLimiterLookup(const double (&table)[kLevelMatchLimiterPoints], double y)
{
  if (!(y > 0.0))
    return table[0];
  if (y >= 72.0)
  {
    // Extrapolate from the last step; a position beyond any real level is held.
    const double yy = std::isfinite(y) ? std::min(y, 1e6) : 72.0;
    return table[72] + (yy - 72.0) * (table[72] - table[71]);
  }
  return Linear(table, y);
}

std::optional<double> GlueLevelForReduction(const GlueTuning& tuning, double amount, double r)
{
  const double s = GlueTableLookup(tuning.table[kGlueSlope][1], amount);
  if (!(s > 0.000001) || !(r > 0.0))
    return std::nullopt;
  const double thr = GlueTableLookup(tuning.table[kGlueThresholdDb][1], amount);
  const double K = GlueTableLookup(tuning.table[kGlueKneeDb][1], amount);
  const double y = r / s;
  // Inverts the soft knee, where y = (over + K/2)^2 / (2K). With K = 6, y = 0.75 gives over = 0,
  // and y = 3 gives 3 from either branch, so the two meet without a step.
  const double over = (K > 0.0 && y < K / 2.0) ? std::sqrt(2.0 * K * y) - K / 2.0 : y;
  const double level = thr + over + 3.9;
  if (!std::isfinite(level))
    return std::nullopt;
  return level;
}

double PredictLoudnessChange(const ParamSnapshot& s, int channels)
{
  // Values that are not numbers read as the parameters' defaults.
  const double gain = Finite(s.gainDb, 0.0);
  const double amount = Finite(s.amount, 100.0);
  const double lg = GlueLevelForReduction(kGlueTuning, amount, 2.0).value_or(-18.0);
  double change = gain;
  double level = gain + lg;
  for (int b = 0; b < 3; ++b)
  {
    const double g = Finite(s.eqDb[b], 0.0);
    // The table's 25 points span the band's travel.
    const double m = EqTravelMaxDb(b);
    // A band at 0 dB reads point 12, the middle; -m reads point 0 and +m point 24.
    const double x = (g + m) / (m / 12.0);
    change += LevelMatchEqLookup(kLevelMatchEqTables[b][0], x);
    level += LevelMatchEqLookup(kLevelMatchEqTables[b][1], x);
  }
  const int wide = (s.widthActive && channels == 2) ? 1 : 0;
  change += LevelMatchGlueLookup(kLevelMatchGlueTables[wide][0], amount, level);
  const double limiterInput = level + LevelMatchGlueLookup(kLevelMatchGlueTables[wide][1], amount, level);
  if (s.limiterActive)
  {
    const double thr = Finite(static_cast<double>(s.limiter.thresholdDb), 0.0);
    const double ceil = Finite(static_cast<double>(s.limiter.ceilingDb), -2.0);
    const int table = (s.limiter.truePeak || s.limiter.hiQuality) ? 1 : 0;
    // An input level equal to the threshold reads point 36. Threshold -8 and ceiling -2 contribute
    // 6 dB before the table's correction.
    change += (ceil - thr) + LevelMatchLimiterLookup(kLevelMatchLimiterTables[table], limiterInput - thr + 36.0);
  }
  return std::isfinite(change) ? change : 0.0;
}

double LevelMatchLinearGain(const ParamSnapshot& s, int channels, bool on)
{
  if (!on)
    return 1.0;
  // The limit applies to boosts alone: a prediction of -20 dB is answered with +12 dB, one of +20
  // dB with the full -20 dB.
  return std::pow(10.0, std::min(12.0, -PredictLoudnessChange(s, channels)) / 20.0);
}
