// Level-match model: the stated predictions, the table values and safe lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/LevelMatch.h"
#include "support/Signals.h"

using testsupport::Db;

// Ties the default snapshot to fixed predictions. The other tests lean on the same numbers:
// -13.849 dB is the level that gives 2 dB of glue reduction at Amount 100, and -1.896 dB is the
// stereo change.
TEST(LevelMatch, DefaultsPredictTheStatedChange)
{
  ParamSnapshot s;
  EXPECT_NEAR(*GlueLevelForReduction(kGlueTuning, 100.0, 2.0), -13.849, 5e-4);
  EXPECT_NEAR(PredictLoudnessChange(s, 2), -1.896, 5e-4);
  EXPECT_NEAR(PredictLoudnessChange(s, 1), -2.131, 5e-4);
  // The matching gain is the prediction with its sign turned, so a predicted -1.896 dB becomes
  // +1.896 dB. Switched off, the gain must be exactly 1.0, hence EXPECT_EQ below.
  EXPECT_NEAR(Db(LevelMatchLinearGain(s, 2, true)), 1.896, 5e-4);
  EXPECT_EQ(LevelMatchLinearGain(s, 2, false), 1.0);
  // A gain that puts the working level at -18 dB reads the given glue values
  // there (the limiter input stays below its knee).
  ParamSnapshot at18 = s;
  // The gain comes to -18 + 13.849 = -4.151 dB. The glue is then read on a whole-dB column, so
  // 0.885 in the one-channel check is the table entry itself, and the final -2.0 is ceiling minus
  // threshold.
  at18.gainDb = -18.0 - *GlueLevelForReduction(kGlueTuning, 100.0, 2.0);
  EXPECT_NEAR(PredictLoudnessChange(at18, 2), at18.gainDb + 1.152 - 2.0, 1e-9);
  EXPECT_NEAR(PredictLoudnessChange(at18, 1), at18.gainDb + 0.885 - 2.0, 1e-9);
  // Width off gives the mono tables in stereo too.
  ParamSnapshot narrow = s;
  narrow.widthActive = false;
  EXPECT_NEAR(PredictLoudnessChange(narrow, 2), -2.131, 5e-4);
}

TEST(LevelMatch, StatedCases)
{
  // The lambdas capture nothing, so they convert to plain function pointers. Amount 0 in each case
  // takes the glue out of the sum, leaving the gain, EQ and limiter terms to be checked by hand.
  struct Case
  {
    const char* what;
    void (*edit)(ParamSnapshot&);
    double expected;
  } cases[] = {
    {"Amount 0: ceiling minus threshold", [](ParamSnapshot& s) { s.amount = 0; }, -2.0},
    {"Amount 0, limiter off",
     [](ParamSnapshot& s) {
       s.amount = 0;
       s.limiterActive = false;
     },
     0.0},
    {"Amount 0, Low at its top",
     [](ParamSnapshot& s) {
       s.amount = 0;
       s.limiterActive = false;
       s.eqDb[0] = 9.769028;
     },
     0.92},
    {"Amount 0, Gain +3",
     [](ParamSnapshot& s) {
       s.amount = 0;
       s.limiterActive = false;
       s.gainDb = 3;
     },
     3.0},
    {"Amount 0, Mid -6",
     [](ParamSnapshot& s) {
       s.amount = 0;
       s.limiterActive = false;
       s.eqDb[1] = -6;
     },
     -1.039},
    // Amount 0 puts the limiter input at Gain - 18 dB: y = Gain - threshold + 18.
    {"plain limiter at y = 30",
     [](ParamSnapshot& s) {
       s.amount = 0;
       s.gainDb = 12;
     },
     12 - 2 - 1.306},
    {"True Peak table at y = 30",
     [](ParamSnapshot& s) {
       s.amount = 0;
       s.gainDb = 12;
       s.limiter.truePeak = true;
     },
     12 - 2 - 1.471},
    {"Hi-Quality table at y = 30",
     [](ParamSnapshot& s) {
       s.amount = 0;
       s.gainDb = 12;
       s.limiter.hiQuality = true;
     },
     12 - 2 - 1.471},
    {"halfway between y = 29 and 30",
     [](ParamSnapshot& s) {
       s.amount = 0;
       // y = 11.5 - 0 + 18 = 29.5, so the loss is the mean of the two neighbouring entries, 0.9845
       // dB, and the expected change is 8.5155 dB.
       s.gainDb = 11.5;
     },
     11.5 - 2 - (0.663 + 1.306) / 2},
    {"threshold -10, ceiling -1: y = 28",
     [](ParamSnapshot& s) {
       // Threshold -10 raises y to 0 + 10 + 18 = 28, while ceiling minus threshold becomes -1 + 10
       // = 9 dB.
       s.amount = 0;
       s.limiter.thresholdDb = -10;
       s.limiter.ceilingDb = -1;
     },
     9 - 0.26},
    {"extrapolated 6 dB past y = 72",
     [](ParamSnapshot& s) {
       s.amount = 0;
       // y = 78 lies 6 dB past the last entry. The final 1 dB step, 0.999, carries on as the
       // slope: the loss is 42.611 + 5.994 = 48.605 dB.
       s.gainDb = 60;
     },
     60 - 2 - 42.611 - 6 * (42.611 - 41.612)},
  };
  for (auto& c : cases)
  {
    // A fresh snapshot for each case keeps one edit from leaking into the next.
    ParamSnapshot s;
    c.edit(s);
    EXPECT_NEAR(PredictLoudnessChange(s, 2), c.expected, 1e-9) << c.what;
  }
  // The limiter term drops out whole when the limiter is off.
  ParamSnapshot on, off;
  off.limiterActive = false;
  EXPECT_NEAR(PredictLoudnessChange(on, 2) - PredictLoudnessChange(off, 2), -2.0, 1e-9);
}

TEST(LevelMatch, GainIsCappedAtPlus12dBOnly)
{
  // Gain and Amount 0 with the limiter off make the prediction equal the gain.
  ParamSnapshot quiet;
  quiet.amount = 0;
  quiet.limiterActive = false;
  // A prediction of -15 dB would ask for +15 dB, which the cap cuts to +12.
  quiet.gainDb = -15;
  EXPECT_NEAR(Db(LevelMatchLinearGain(quiet, 2, true)), 12.0, 1e-9);
  // There is no lower cap: +20 dB predicted gives -20 dB.
  ParamSnapshot loud = quiet;
  loud.gainDb = 20;
  EXPECT_NEAR(Db(LevelMatchLinearGain(loud, 2, true)), -20.0, 1e-9);
}

TEST(LevelMatch, GlueLevelForReduction)
{
  EXPECT_NEAR(*GlueLevelForReduction(kGlueTuning, 100, 1), -20.659, 5e-4);
  EXPECT_NEAR(*GlueLevelForReduction(kGlueTuning, 100, 2), -13.849, 5e-4);
  EXPECT_NEAR(*GlueLevelForReduction(kGlueTuning, 100, 3), -8.619, 5e-4);
  // With no Amount, no reduction or a NaN there is no level to return, so the result is empty and
  // callers must check before dereferencing it.
  EXPECT_FALSE(GlueLevelForReduction(kGlueTuning, 0, 2).has_value());
  EXPECT_FALSE(GlueLevelForReduction(kGlueTuning, 100, 0).has_value());
  EXPECT_FALSE(GlueLevelForReduction(kGlueTuning, 100, std::nan("")).has_value());
}

TEST(LevelMatch, GivenGlueValuesAreInTheTables)
{
  // Columns are 1 dB apart starting at -48, so -18 dB is column 30. Rows are 12.5 of Amount apart:
  // row 8 is Amount 100 and row 16 is 200.
  const double levels[9] = {-48, -36, -24, -18, -12, -6, 0, 6, 12};
  struct Row
  {
    int wide, quantity, row;
    double v[9];
  } rows[] = {
    {0, 0, 8, {2.278, 2.277, 1.999, 0.885, -0.619, -2.484, -5.007, -8.441, -12.612}},
    {0, 1, 4, {1.47, 1.47, 1.312, 0.891, 0.254, -0.702, -2.261, -4.289, -6.276}},
    {1, 0, 16, {6.302, 6.301, 5.932, 3.98, 1.529, -1.238, -4.65, -8.742, -13.279}},
    {1, 1, 8, {2.822, 2.82, 2.534, 1.778, 0.64, -1.138, -4.026, -8.037, -12.749}},
  };
  for (auto& r : rows)
    for (int k = 0; k < 9; ++k)
      EXPECT_EQ(kLevelMatchGlueTables[r.wide][r.quantity][r.row][static_cast<int>(levels[k]) + 48], r.v[k]);
  // Amount 0 must be exactly zero, not merely small, because the held lower edge is compared with
  // 0.0 in the lookup test.
  for (int c = 0; c < kLevelMatchGlueColumns; ++c)
    EXPECT_EQ(kLevelMatchGlueTables[1][0][0][c], 0.0);
  // Between the given rows and columns the tables keep the shape: monotone over level.
  for (int w = 0; w < 2; ++w)
    for (int r = 1; r < kLevelMatchGlueRows; ++r)
      for (int c = 30; c < kLevelMatchGlueColumns; ++c)
        EXPECT_LE(kLevelMatchGlueTables[w][0][r][c], kLevelMatchGlueTables[w][0][r][c - 1] + 1e-12) << r << " " << c;
}

TEST(LevelMatch, NonFiniteInputsGiveFiniteResults)
{
  // 1e300 is finite, so a check for finite input alone would let it through; it has to be limited
  // by range.
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        1e300};
  for (double b : bad)
  {
    ParamSnapshot s;
    s.gainDb = b;
    s.amount = b;
    s.eqDb[0] = s.eqDb[1] = s.eqDb[2] = b;
    s.limiter.thresholdDb = static_cast<float>(b);
    s.limiter.ceilingDb = static_cast<float>(b);
    const double p = PredictLoudnessChange(s, 2);
    EXPECT_TRUE(std::isfinite(p)) << b;
    const double g = LevelMatchLinearGain(s, 2, true);
    EXPECT_TRUE(std::isfinite(g)) << b;
    EXPECT_LE(g, std::pow(10.0, 12.0 / 20.0) + 1e-12);
  }
  // A NaN parameter reads as its default, never as +12 dB of gain.
  ParamSnapshot nanGain;
  nanGain.gainDb = std::nan("");
  EXPECT_NEAR(PredictLoudnessChange(nanGain, 2), -1.896, 5e-4);
}

TEST(LevelMatch, LookupsInterpolateAndHoldTheirEnds)
{
  const auto& t = kLevelMatchGlueTables[1][0];
  // Between rows and columns: bilinear.
  EXPECT_NEAR(LevelMatchGlueLookup(t, 106.25, -18.0), 0.5 * (t[8][30] + t[9][30]), 1e-12);
  // Amount 106.25 is row 8.5 and -17.5 dB is column 30.5, so the four corners weigh 0.25 each.
  EXPECT_NEAR(LevelMatchGlueLookup(t, 106.25, -17.5), 0.25 * (t[8][30] + t[8][31] + t[9][30] + t[9][31]), 1e-12);
  // Held at the edges: Amount 0..200, level -48..+12 dB.
  EXPECT_EQ(LevelMatchGlueLookup(t, 250.0, 100.0), t[16][60]);
  EXPECT_EQ(LevelMatchGlueLookup(t, 200.0, -100.0), t[16][0]);
  EXPECT_EQ(LevelMatchGlueLookup(t, -5.0, 0.0), 0.0);
  const auto& eq = kLevelMatchEqTables[0][1];
  EXPECT_EQ(LevelMatchEqLookup(eq, -3.0), eq[0]);
  EXPECT_EQ(LevelMatchEqLookup(eq, 30.0), eq[24]);
  // A position a quarter of the way from entry 12 to entry 13 takes 0.75 of the first and 0.25 of
  // the second.
  EXPECT_NEAR(LevelMatchEqLookup(eq, 12.25), 0.75 * eq[12] + 0.25 * eq[13], 1e-12);
  // Positions that are not numbers still read inside the tables.
  const double nan = std::nan("");
  // Converting a NaN to an integer index is undefined in C++, so a lookup has to deal with it
  // before indexing. Only a finite result is required here, not a particular entry.
  EXPECT_TRUE(std::isfinite(LevelMatchGlueLookup(t, nan, nan)));
  EXPECT_TRUE(std::isfinite(LevelMatchEqLookup(eq, nan)));
  EXPECT_TRUE(std::isfinite(LevelMatchLimiterLookup(kLevelMatchLimiterTables[0], nan)));
  const double inf = std::numeric_limits<double>::infinity();
  // Infinities must land on the exact end entries. The position has to be limited before its
  // fraction is taken, since infinity minus its own floor is NaN.
  EXPECT_EQ(LevelMatchGlueLookup(t, inf, inf), t[16][60]);
  EXPECT_EQ(LevelMatchGlueLookup(t, inf, -inf), t[16][0]);
}
