#pragma once

#include "dsp/Biquad.h"
#include "dsp/DspKernel.h"
#include "dsp/GlueTuning.h"

#include <array>
#include <cstdint>
#include <limits>

// Soft saturation of one band sample u (already multiplied by the band's gain):
// u + mix * (p(c) - u) with c = u clamped to +-clampLevel and
// p(c) = c - cubic c^3 + quintic c^5. Beyond the clamp a mix of 1 or more
// works on the clamped value, so the transfer holds its value there instead of
// falling as the input rises.
inline double GlueSaturate(double u, double mix, double clampLevel, double cubic, double quintic)
{
  const double c = u > clampLevel ? clampLevel : (u < -clampLevel ? -clampLevel : u);
  const double c2 = c * c;
  const double p = c - cubic * c2 * c + quintic * c2 * c2 * c;
  const double lin = mix >= 1.0 ? c : u;
  return lin + mix * (p - lin);
}

// Per-band detector settings derived from the tuning and the sample rate.
struct GlueBandConfig
{
  bool useRms = false;
  bool usePeak = false;
  bool useRiseFall = false;
  bool useSideChain = false;
  double rmsCoef = 1.0;
  double riseCoef = 1.0;
  double fallCoef = 1.0;
  double peakDecay = 1.0;
  double attackCoef = 1.0;
  double releaseCoef = 1.0;
  double clampLevel = 1e9;
};

// Running state and current settings of one band.
struct GlueBand
{
  double ms = 0.0;
  double msSmoothed = 0.0;
  double peak = 0.0;
  double grDb = 0.0; // current gain reduction, dB, never above 0
  double slope = 0.0;
  double thresholdDb = 0.0;
  double kneeDb = 0.0;
  double gain = 1.0;
  double gainTarget = 1.0;
  double saturationMix = 0.0;
  double saturationMixTarget = 0.0;
  double side = 1.0;
  double sideTarget = 1.0;
};

// Linkwitz-Riley (4th order) three-way split of one channel. Sections: low-pass
// x2 and high-pass x2 at the low crossover, low-pass x2 and high-pass x2 at the
// high crossover, all-pass at the high crossover (phase match of the low band).
struct ThreeWayCrossover
{
  static constexpr int kNumSections = 9;
  BiquadSection sections[kNumSections];

  // {low, mid, high}; advances the states.
  std::array<double, 3> Split(double x);
  void ClearState();
};

// Working arrays of the block kernels for one settings tick (32 frames).
struct alignas(64) GlueScratch
{
  static constexpr int kFrames = 32;
  double x[2][kFrames];                // input, then output [channel]
  double band[2][kGlueBands][kFrames]; // crossover output [channel][band]
  double level[kGlueBands][kFrames];   // detector value, level, target reduction
  double gr[kGlueBands][kFrames];      // gain reduction, dB
  double gain[kGlueBands][kFrames];    // smoothed band settings
  double mix[kGlueBands][kFrames];
  double side[kGlueBands][kFrames];
  double wet[kFrames];
};

// Three-band glue compressor with band gain, soft saturation and side lift, all
// driven by Amount (0..200 %). Fades itself out and passes the signal untouched
// at Amount 0.
class GlueProcessor
{
public:
  GlueProcessor() = default;

  // Stores the rate (not above 0, NaN or infinite: 48000), clamps the channel
  // count to 1..2, sets the smoothing coefficients, UpdateCoefficients, Reset.
  void Prepare(double newSampleRate, int channelCount);

  // Clears the states and starts at amountTarget; idle when it is 0.
  void Reset();

  // Processes channel 0 and, with two channels, channel 1 in place. Does
  // nothing before the first Prepare.
  void Process(double* const* data, int frames);

  // Crossover, detector coefficients, side-chain shelves and clamp levels for sampleRate.
  void UpdateCoefficients();

  // Band settings and targets from the tables at the smoothed amount.
  void UpdateBandSettings();

  // Amount 0..200 %, reached through the amount smoothing; set between blocks.
  void SetAmountPercent(double amount) { amountTarget = amount; }
  void SetWidthActive(bool on) { widthActive = on; }
  // Prepared once, and no block processed since the last Reset.
  bool IsFreshAndPrepared() const { return fresh && sampleRate > 0.0; }
  // Faded out: a block passes untouched while it stays so (before and after it).
  bool Idle() const { return idle; }
  // A band's present gain reduction in dB (0 or above; 0 while idle).
  double BandReductionDb(int band) const { return idle ? 0.0 : -bands[band].grDb; }

  // The kernels the block path uses from the next Prepare (kAuto: the best this CPU runs).
  void SetKernel(DspKernel k) { kernel = k; }
  DspKernel KernelInUse() const { return kernelInUse; }

  static constexpr int kTickLength = GlueScratch::kFrames;

private:
  // The block kernels run on the state; tests reach the band and smoothing state through the access struct.
  template <class Arch> friend struct GlueBlockKernel;
  friend struct GlueTestAccess;

  GlueTuning tuning = kGlueTuning;
  GlueBandConfig config[kGlueBands];
  ThreeWayCrossover crossover[2];
  BiquadSection sideChain[kGlueBands];
  GlueBand bands[kGlueBands];
  double sampleRate = 0.0;
  int32_t channels = 2;
  double amountTarget = 100.0; // 0..200
  double amount = 100.0;       // smoothed
  bool widthActive = true;
  double amountSmoothing = 1.0;
  double bandSmoothing = 1.0;
  double wetStep = 1.0;
  int32_t tick = 0;
  bool idle = false;
  bool fresh = true;
  double wet = 1.0;
  DspKernel kernel = DspKernel::kAuto; // resolved at Prepare
  DspKernel kernelInUse = DspKernel::kReference;
  GlueScratch scratch{};
  // A block kernel's crossover in its lane layout, kept between its blocks, and
  // the tag of that kernel and layout (null: none). While the tag is set, the
  // lanes hold the crossover's coefficients and states; whatever else sets the
  // crossover clears the tag.
  static constexpr int kLanesAlign = 64;
  alignas(kLanesAlign) unsigned char crossoverLanes[2048] = {};
  const void* crossoverLanesFor = nullptr;
  // The amount and width UpdateBandSettings last read the tables for (NaN: none).
  double settingsAmount = std::numeric_limits<double>::quiet_NaN();
  bool settingsWidth = true;

  void ProcessReference(double* const* data, int frames);
  void SanitiseAmount();
  void ClearFilterStates();
};

// The block kernels (GlueKernel_*.cpp): the frames after the idle checks.
void GlueKernelBaseline(GlueProcessor& g, double* const* data, int frames);
void GlueKernelAvx2(GlueProcessor& g, double* const* data, int frames);
void GlueKernelAvx512(GlueProcessor& g, double* const* data, int frames);
