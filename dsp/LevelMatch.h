#pragma once
// Level-match model: the loudness change the current settings cause, predicted
// from the parameter values alone by calibration tables.
#include <optional>

#include "dsp/GlueTuning.h"
#include "dsp/Limiter.h"

struct ParamSnapshot
{
  double gainDb = 0.0;
  double amount = 100.0;
  bool widthActive = true;
  double eqDb[3] = {0.0, 0.0, 0.0};
  bool limiterActive = true;
  LimiterSettings limiter{};
};

constexpr int kLevelMatchEqPoints = 25;
constexpr int kLevelMatchGlueRows = 17;
constexpr int kLevelMatchGlueColumns = 61;
constexpr int kLevelMatchLimiterPoints = 73;

// [band][0: loudness change, 1: limiter-input level][x]
extern const double kLevelMatchEqTables[3][2][kLevelMatchEqPoints];
// [0: Width off or mono, 1: Width on and stereo][0: change, 1: limiter input][row][column]
extern const double kLevelMatchGlueTables[2][2][kLevelMatchGlueRows][kLevelMatchGlueColumns];
// [0: plain, 1: True Peak or Hi-Quality][y]
extern const double kLevelMatchLimiterTables[2][kLevelMatchLimiterPoints];

// Input level (dB) at which the glue stage's Mid band reaches `reductionDb` of gain
// reduction at that Amount; none where the band does not compress.
std::optional<double> GlueLevelForReduction(const GlueTuning& tuning, double amount, double reductionDb);

// Predicted loudness change in dB (positive: louder). Finite for every input.
double PredictLoudnessChange(const ParamSnapshot& s, int channels);

// The cancelling gain: 10^(min(12, -prediction) / 20) while on, else 1.
double LevelMatchLinearGain(const ParamSnapshot& s, int channels, bool on);

// The lookups, shared with the table generator.
double LevelMatchEqLookup(const double (&table)[kLevelMatchEqPoints], double x);
double LevelMatchGlueLookup(const double (&table)[kLevelMatchGlueRows][kLevelMatchGlueColumns], double amount,
                            double level);
double LevelMatchLimiterLookup(const double (&table)[kLevelMatchLimiterPoints], double y);
