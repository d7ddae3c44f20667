#pragma once

// Constant tuning of the glue stage: crossover, per-band detector and
// saturation settings, and the six Amount tables (17 points each, Amount 0 to
// 200 % in steps of 12.5 %). Read by the glue stage, the level-match model and
// the editor's side-lift readout.

// Per-band detector, gain-computer and saturation settings.
struct GlueBandTuning
{
  double rmsMs;             // mean-square averaging time, ms (0: no averaging)
  double riseMs;            // rise time of the smoothed mean square, ms (0: no rise/fall stage)
  double fallMs;            // fall time of the smoothed mean square, ms
  double peakDecayDbPerSec; // fall rate of the peak hold, dB/s (0: no peak hold)
  double attackMs;          // attack time of the gain reduction, ms
  double releaseMs;         // release time of the gain reduction, ms
  double sideChainFreqHz;   // corner of the detector's high shelf, Hz
  double sideChainGainDb;   // gain of the detector's high shelf, dB (0: no shelf)
  double satCubic;          // cubic coefficient a of the saturation
  double satQuintic;        // quintic coefficient c of the saturation
  double clampMax;          // upper limit of the saturation clamp (0: none)
};

// Index of each Amount table in GlueTuning::table.
enum EGlueTable : int
{
  kGlueThresholdDb = 0,
  kGlueKneeDb = 1,
  kGlueSlope = 2,
  kGlueBandGainDb = 3,
  kGlueSaturationMix = 4,
  kGlueSideLiftDb = 5,
  kNumGlueTables = 6
};

constexpr int kGlueBands = 3;        // Low, Mid, High
constexpr int kGlueTablePoints = 17; // Amount 0, 12.5, ..., 200 %
constexpr double kGlueTableStep = 12.5;
constexpr double kGlueAmountMax = 200.0;

struct GlueTuning
{
  double crossoverLowHz;
  double crossoverHighHz;
  GlueBandTuning band[kGlueBands];
  // [table (EGlueTable)][band][point]
  double table[kNumGlueTables][kGlueBands][kGlueTablePoints];
};

extern const GlueTuning kGlueTuning;

// Linear lookup of a 17-point Amount row: x = (amount clamped to 0..200) / 12.5,
// i = integer part of x (at most 15), row[i] + (row[i+1] - row[i]) * (x - i).
// Amount 200 reads the last point exactly; a NaN amount reads point 0; the
// index always stays within 0..15.
double GlueTableLookup(const double (&row)[kGlueTablePoints], double amount);
