// Writes dsp/LevelMatchTables.cpp, the level-match model's tables.
//
//   cmake --build build --target gen_level_match_tables
//   ./build/tools/gen_level_match_tables > dsp/LevelMatchTables.cpp
//
// The EQ and limiter tables are given in full and written as they are. Of the four
// glue tables (17 Amount rows x 61 level columns) only rows 50, 100 and 200 % at
// nine levels are given, and row 0 is 0. The rule for the rest:
//   1. Each given row is interpolated over the level with a monotone cubic
//      (Fritsch-Carlson PCHIP) through its given columns. In the two loudness-change
//      tables the 100 % row gets one more knot at the glue stage's working level at
//      100 % (the level of 2 dB Mid-band reduction), whose value is solved so that
//      the model predicts exactly -1.896 dB (stereo, Width on) and -2.131 dB (mono)
//      at the default settings.
//   2. Every column is then interpolated over Amount with the same monotone cubic
//      through rows 0, 4, 8 and 16.
// Every given value is therefore reproduced exactly; the generator checks this and
// the two default predictions, and fails when one does not hold.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dsp/GlueTuning.h"
#include "dsp/LevelMatch.h"

namespace {

using Glue = double[kLevelMatchGlueRows][kLevelMatchGlueColumns];

const double kGivenLevels[9] = {-48, -36, -24, -18, -12, -6, 0, 6, 12};
const int kGivenRows[3] = {4, 8, 16};
// [table: 0 change off/mono, 1 limiter off/mono, 2 change on/stereo, 3 limiter on/stereo][row 50/100/200][level]
const double kGiven[4][3][9] = {
  {{1.294, 1.293, 1.148, 0.505, -0.378, -1.419, -2.794, -4.614, -6.58},
   {2.278, 2.277, 1.999, 0.885, -0.619, -2.484, -5.007, -8.441, -12.612},
   {4.46, 4.458, 4.048, 2.252, -0.025, -2.689, -6.081, -10.23, -14.88}},
  {{1.47, 1.47, 1.312, 0.891, 0.254, -0.702, -2.261, -4.289, -6.276},
   {2.709, 2.707, 2.415, 1.683, 0.567, -1.202, -4.096, -8.128, -12.874},
   {4.595, 4.593, 4.147, 2.96, 1.297, -1.071, -4.537, -8.974, -13.956}},
  {{1.448, 1.448, 1.307, 0.654, -0.24, -1.288, -2.666, -4.483, -6.452},
   {2.567, 2.566, 2.303, 1.152, -0.396, -2.285, -4.807, -8.214, -12.338},
   {6.302, 6.301, 5.932, 3.98, 1.529, -1.238, -4.65, -8.742, -13.279}},
  {{1.533, 1.533, 1.378, 0.949, 0.305, -0.655, -2.212, -4.237, -6.225},
   {2.822, 2.82, 2.534, 1.778, 0.64, -1.138, -4.026, -8.037, -12.749},
   {5.712, 5.71, 5.273, 3.926, 2.119, -0.316, -3.768, -8.131, -13.009}},
};

// Fritsch-Carlson monotone cubic through (xs, ys), evaluated at x inside the range.
double Pchip(const std::vector<double>& xs, const std::vector<double>& ys, double x)
{
  const size_t n = xs.size();
  std::vector<double> h(n - 1), d(n - 1), m(n);
  for (size_t i = 0; i + 1 < n; ++i)
  {
    h[i] = xs[i + 1] - xs[i];
    d[i] = (ys[i + 1] - ys[i]) / h[i];
  }
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  for (size_t i = 1; i + 1 < n; ++i)
  {
    if (d[i - 1] * d[i] <= 0)
      m[i] = 0;
    else
    {
      const double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
      m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
    }
  }
  size_t i = 0;
  while (i + 2 < n && x > xs[i + 1])
    ++i;
  const double t = (x - xs[i]) / h[i];
  const double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
  const double h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
  return h00 * ys[i] + h10 * h[i] * m[i] + h01 * ys[i + 1] + h11 * h[i] * m[i + 1];
}

// Fills one glue table; `pinLevel`/`pinValue` add a knot to the 100 % row.
void Build(int which, Glue& out, bool pin, double pinLevel, double pinValue)
{
  for (auto& row : out)
    for (double& v : row)
      v = 0.0;
  for (int r = 0; r < 3; ++r)
  {
    std::vector<double> xs, ys;
    for (int k = 0; k < 9; ++k)
    {
      if (pin && r == 1 && kGivenLevels[k] > pinLevel && (xs.empty() || xs.back() < pinLevel))
      {
        xs.push_back(pinLevel);
        ys.push_back(pinValue);
      }
      xs.push_back(kGivenLevels[k]);
      ys.push_back(kGiven[which][r][k]);
    }
    for (int c = 0; c < kLevelMatchGlueColumns; ++c)
      out[kGivenRows[r]][c] = Pchip(xs, ys, c - 48.0);
  }
  for (int c = 0; c < kLevelMatchGlueColumns; ++c)
  {
    const std::vector<double> xs = {0, 4, 8, 16};
    const std::vector<double> ys = {0, out[4][c], out[8][c], out[16][c]};
    for (int r = 1; r < kLevelMatchGlueRows; ++r)
      if (r != 4 && r != 8 && r != 16)
        out[r][c] = Pchip(xs, ys, r);
  }
}

Glue gTables[2][2];

// The model at the default settings with the given glue tables (mirrors PredictLoudnessChange).
double DefaultPrediction(int wide, double lg)
{
  const int idx = wide;
  const double level = lg; // gain 0, EQ flat (the EQ tables are 0 at their centre)
  double change = LevelMatchGlueLookup(gTables[idx][0], 100.0, level);
  const double limIn = level + LevelMatchGlueLookup(gTables[idx][1], 100.0, level);
  change += (-2.0 - 0.0) + LevelMatchLimiterLookup(kLevelMatchLimiterTables[0], limIn - 0.0 + 36.0);
  return change;
}

void Print(const char* name, const Glue& t, bool last)
{
  std::printf("   {");
  for (int r = 0; r < kLevelMatchGlueRows; ++r)
  {
    std::printf("%s{", r ? "\n    " : "");
    for (int c = 0; c < kLevelMatchGlueColumns; ++c)
      std::printf("%s%.17g", c ? ", " : "", t[r][c]);
    std::printf("}%s", r + 1 < kLevelMatchGlueRows ? "," : "");
  }
  std::printf("}%s // %s\n", last ? "" : ",", name);
}

} // namespace

int main()
{
  const auto lgOpt = GlueLevelForReduction(kGlueTuning, 100.0, 2.0);
  if (!lgOpt)
  {
    std::fprintf(stderr, "no working level at 100 %%\n");
    return 1;
  }
  const double lg = *lgOpt;
  // tables index: [wide][0 change, 1 limiter]; given index: 0/1 off, 2/3 on
  for (int wide = 0; wide < 2; ++wide)
  {
    Build(wide * 2 + 1, gTables[wide][1], false, 0, 0);
    const double target = wide ? -1.896 : -2.131;
    double lo = -5.0, hi = 5.0;
    for (int it = 0; it < 200; ++it)
    {
      const double mid = 0.5 * (lo + hi);
      Build(wide * 2, gTables[wide][0], true, lg, mid);
      // The prediction rises with the knot's value.
      if (DefaultPrediction(wide, lg) < target)
        lo = mid;
      else
        hi = mid;
    }
    Build(wide * 2, gTables[wide][0], true, lg, 0.5 * (lo + hi));
    if (std::fabs(DefaultPrediction(wide, lg) - target) > 1e-9)
    {
      std::fprintf(stderr, "default prediction not reached\n");
      return 1;
    }
  }
  for (int wide = 0; wide < 2; ++wide)
    for (int q = 0; q < 2; ++q)
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 9; ++k)
        {
          const double v = gTables[wide][q][kGivenRows[r]][static_cast<int>(kGivenLevels[k]) + 48];
          if (std::fabs(v - kGiven[wide * 2 + q][r][k]) > 1e-12)
          {
            std::fprintf(stderr, "given value not reproduced\n");
            return 1;
          }
        }

  std::printf("// Generated by tools/generators/gen_level_match_tables.cpp; do not edit.\n");
  std::printf("// clang-format off\n");
  std::printf("// The glue tables follow the rule stated there: every given value exact, the\n");
  std::printf("// default predictions -1.896 dB (stereo) and -2.131 dB (mono).\n");
  std::printf("#include \"dsp/LevelMatch.h\"\n\n");
  std::printf("const double kLevelMatchEqTables[3][2][kLevelMatchEqPoints] = {\n");
  for (int b = 0; b < 3; ++b)
  {
    std::printf("  {");
    for (int q = 0; q < 2; ++q)
    {
      std::printf("%s{", q ? ",\n   " : "");
      for (int i = 0; i < kLevelMatchEqPoints; ++i)
        std::printf("%s%.17g", i ? ", " : "", kLevelMatchEqTables[b][q][i]);
      std::printf("}");
    }
    std::printf("}%s\n", b < 2 ? "," : "");
  }
  std::printf("};\n\n");
  std::printf("const double kLevelMatchGlueTables[2][2][kLevelMatchGlueRows][kLevelMatchGlueColumns] = {\n");
  for (int wide = 0; wide < 2; ++wide)
  {
    std::printf("  {\n");
    Print(wide ? "change, Width on and stereo" : "change, Width off or mono", gTables[wide][0], false);
    Print(wide ? "limiter input, Width on and stereo" : "limiter input, Width off or mono", gTables[wide][1], true);
    std::printf("  }%s\n", wide ? "" : ",");
  }
  std::printf("};\n\n");
  std::printf("const double kLevelMatchLimiterTables[2][kLevelMatchLimiterPoints] = {\n");
  for (int t = 0; t < 2; ++t)
  {
    std::printf("  {");
    for (int i = 0; i < kLevelMatchLimiterPoints; ++i)
      std::printf("%s%.17g", i ? ", " : "", kLevelMatchLimiterTables[t][i]);
    std::printf("}%s\n", t ? "" : ",");
  }
  std::printf("};\n");
  return 0;
}
