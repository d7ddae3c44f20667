#pragma once

#include "dsp/Biquad.h"
#include "dsp/EqTables.h"

#include <array>
#include <cstdint>

// One EQ band: its gain target, the gain its sections are designed for, and
// the sections of both channels (same coefficients, own states).
struct EqBand
{
  double targetDb = 0.0;  // set between blocks
  double currentDb = 0.0; // the gain the sections are designed for
  bool active = false;    // the sections run; false exactly when currentDb is 0
  int32_t sectionCount = 0;
  BiquadSection sections[2][kEqMaxSections]; // [channel][section]
};

// The design of one calibrated section: its table's section type at the true rate.
BiquadCoefficients DesignEqSection(int32_t type, const EqSection& section, double sampleRate);

// Three-band tone EQ (Low, Mid, High). Each band's gain is realised by the
// calibrated sections of its table, looked up for the current gain and
// designed at the true sample rate; gain changes glide with a 20 ms one-pole
// evaluated once every 32 samples.
class ThreeBandEq
{
public:
  ThreeBandEq() = default;

  // Stores the rate (not above 0, NaN or infinite: 48000), clamps the channel
  // count to 1..2, sets the glide coefficient and the calibration set, then Reset.
  void Prepare(double newSampleRate, int channelCount);

  // Every band jumps to its target, states are cleared, sections redesigned;
  // tick 0, fresh true.
  void Reset();

  // Filters channel 0 and, with two channels, channel 1 in place. Does nothing
  // before the first Prepare.
  void Process(double* const* data, int frames);

  // Redesigns the sections of one band (0 Low, 1 Mid, 2 High) for its currentDb.
  void DesignBand(int band);

  // The three section settings of a table for gain magnitude gainDb (>= 0) in
  // the calibration set at rateIndex.
  std::array<EqSection, kEqMaxSections> LookupSections(const EqTable& table, double gainDb) const;

  // The gain a band (0 Low, 1 Mid, 2 High) glides to; set between blocks.
  void SetBandTargetDb(int band, double db) { bands[band].targetDb = db; }
  // Prepared once, and no block processed since the last Reset.
  bool IsFreshAndPrepared() const { return fresh && sampleRate > 0.0; }
  // Some band's sections run (its gain is not 0 dB). With none before a block and
  // none after it, the block passed through untouched: a band starts only at a new
  // target, which comes between blocks.
  bool AnyBandActive() const { return bands[0].active || bands[1].active || bands[2].active; }

  static constexpr int kNumBands = 3;
  static constexpr int kTickLength = 32;

private:
  // Tests reach the bands' designs and the glide state through it; nothing else does.
  friend struct ThreeBandEqTestAccess;

  double sampleRate = 0.0;
  int32_t channels = 2;
  int32_t rateIndex = 0;
  double smoothing = 1.0;
  int32_t tick = 0;
  bool fresh = true;
  EqBand bands[kNumBands];
};
