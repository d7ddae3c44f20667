#pragma once

#include <cstdint>

// Calibration tables of the three-band EQ. Each band's gain is realised by one
// to three sections whose settings come from one row per gain breakpoint, with
// one set of rows per standard sample rate. The data in EqTables.cpp is written
// by tools/generators/gen_eq_tables.cpp.

// One calibrated section setting.
struct EqSection
{
  double freqHz;
  double q;
  double gainDb;
};

enum EEqSectionType : int32_t
{
  kLowShelf = 0,
  kPeak = 1,
  kHighShelf = 2
};

constexpr int kNumStandardRates = 6;
constexpr int kEqMaxBreakpoints = 20;
constexpr int kEqMaxSections = 3;

// The rates the calibration sets were made for, ascending.
inline constexpr double kStandardRates[kNumStandardRates] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};

struct EqTable
{
  int32_t sectionCount;                   // sections in use (1..3)
  int32_t sectionType[kEqMaxSections];    // EEqSectionType of each section
  int32_t breakpointCount;                // breakpoints in use (at most 20)
  double breakpointDb[kEqMaxBreakpoints]; // ascending gain magnitudes, dB
  double kneeDb;                          // travel knee of the band's parameter (0 for Mid)
  double maxDb;                           // the band's range limit, dB
  // [rate (kStandardRates order)][breakpoint][section]; unused entries hold
  // 1000 Hz, Q 0.707, 0 dB.
  EqSection rateSets[kNumStandardRates][kEqMaxBreakpoints][kEqMaxSections];
};

extern const EqTable kEqLowTable;      // Low, boost and cut (cut negates the gains)
extern const EqTable kEqHighTable;     // High, boost and cut (cut negates the gains)
extern const EqTable kEqMidBoostTable; // Mid, gains above 0
extern const EqTable kEqMidCutTable;   // Mid, gains below 0 (negative section gains)
