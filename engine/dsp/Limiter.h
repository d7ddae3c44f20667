#pragma once
// Peak limiter with three ways of working: zero-latency (no look-ahead, soft
// clip 2 dB above the ceiling), Hi-Quality (sample-peak look-ahead) and True
// Peak (look-ahead on four-times interpolated peaks). Audio is held as float.
#include <cstdint>

#include "engine/dsp/TruePeak.h"

struct LimiterSettings
{
  float thresholdDb = 0.f; // -30..0
  float ceilingDb = -2.f;  // -30..0
  bool hiQuality = false;
  bool truePeak = false;
  int32_t mode = 2; // always 2; a change is treated like a change of latency
};

class Limiter
{
public:
  static constexpr int kRingSize = 1024; // every ring and the delay line
  static constexpr uint32_t kRingMask = kRingSize - 1;
  static constexpr int kMinLookahead = 40;
  static constexpr int kMaxLookahead = 960;

  Limiter();

  // Designs everything that depends on the rate (a rate that is not a finite
  // value above 0 counts as 48000), then Reset.
  void Prepare(double sampleRate);
  // Clears all audio state and takes the current settings without glide or fade.
  void Reset();
  // Clears the gain-reduction state and the meter values and starts a
  // pass-through of latencyInUse frames (delayed input at unity gain times
  // fadeGain, not limited). The delay line, histories, glide and fade stay.
  void ClearState();
  // Sanitises and takes new settings; threshold and ceiling glide; a change of
  // latency, true-peak use or mode starts the mode-change fade.
  void ApplySettings(const LimiterSettings& s);
  // Active path, in place allowed. channels above 2 use the first two; below 1,
  // or frames <= 0, nothing happens. dryOut (may be null) receives the input
  // delayed by latencyInUse times fadeGain.
  void Process(const double* const* inputs, double* const* outputs, int channels, int frames, double* const* dryOut);
  // Path while the limiter stage is off: output = input delayed by
  // latencyInUse times fadeGain; no reduction and no clip.
  void ProcessInactive(const double* const* inputs, double* const* outputs, int channels, int frames,
                       double* const* dryOut);

  // Largest estimated magnitude over one or two channels for the interval that
  // starts 16 samples before the newest; updates last (one entry a channel).
  float DetectTruePeak(const TruePeakHistory* histories, int channels, float* last) const;
  void DesignTruePeakFilters();

  // Reduction in dB that a linear level p needs (0 when below detectCeiling).
  float ReductionDb(float p) const;

  // Fields in order. All public: the owner reads and writes some directly.
  LimiterSettings settings{0.f, -2.f, false, false, 2};
  double sampleRate = 48000.0;
  int32_t lookahead = 72;
  double smoothingCoef = 0.0;
  float fadeStep = 0.f;
  float truePeakFilters[kTruePeakFilters][kTruePeakTaps] = {};
  double smoothedThresholdDb = 0.0;
  double smoothedCeilingDb = 0.0;
  float driveGain = 0.f;
  float ceilingGain = 0.f;
  float detectCeiling = 0.f;
  float detectFactor = 0.f;
  float delay[2][kRingSize] = {};
  int32_t delayPos = 0;
  TruePeakHistory truePeakHistory[4]; // 0, 1: input channels; 2, 3: output channels
  float truePeakLast[4] = {};
  int32_t latencyInUse = 0;
  bool truePeakInUse = false;
  bool reconfigurePending = false;
  float fadeGain = 1.f;
  int32_t fadeWait = 0;
  int32_t passThrough = 0;
  int32_t maxWindow = 1;
  int32_t boxWindow = 1;
  float maxValues[kRingSize] = {};
  uint32_t maxStamps[kRingSize] = {};
  uint32_t maxHead = 0, maxTail = 0; // counters, used modulo 1024
  uint32_t sampleCount = 0;
  float boxRing[kRingSize] = {};
  uint32_t boxPos = 0; // counter, used modulo 1024
  float aheadRing[kRingSize] = {};
  uint32_t aheadPos = 0; // counter, used modulo 1024
  int32_t aheadDelay = 0;
  double boxSum = 0.0;
  int32_t boxNonZero = 0;
  bool meterOn = false;     // written by the owner before each sub-block
  float meterGrMax = 0.f;   // dB; the owner takes it and sets it to 0
  float meterOutPeak = 0.f; // linear; the owner takes it and sets it to 0
  double slowHoldTime;
  double slowAttackTime;
  double slowKneeDb;
  double slowReleaseRate;
  double slowReleaseKnee;
  double peakReleaseTime;
  double peakHoldTime;
  double rampTime;
  double fastHoldTime;
  double fastReleaseTime;
  double fastOffsetDb;
  double clipHeadroomDb;
  int32_t slowHold = 0, slowHoldLeft = 0;
  int32_t peakHold = 0, peakHoldLeft = 0;
  int32_t rampLength = 0;
  float slowAttackCoef = 0.f;
  float slowReleaseStep = 0.f;
  float peakReleaseCoef = 0.f;
  float slowHeld = 0.f;
  float slowStage1 = 0.f, slowStage2 = 0.f;
  float peakHeld = 0.f;
  float fastHeld = 0.f;
  int32_t fastHold = 0, fastHoldLeft = 0;
  float fastReleaseCoef = 0.f;
  float fastOffset = 0.f;
  float clipHeadroomGain = 0.f;

private:
  template <bool kActive>
  void Run(const double* const* inputs, double* const* outputs, int channels, int frames, double* const* dryOut);
  void ApplyGainRule();
  int32_t TargetLatency() const;
  float SlowDetector(float now);
};
