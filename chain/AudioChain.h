#pragma once
// The audio chain of one instance: input gain, tone EQ, glue stage, limiter, Level
// Match, the latency-aligned Bypass, the output guard and the meter taps.
#include <atomic>
#include <cstdint>

#include "chain/Fades.h"
#include "dsp/GlueProcessor.h"
#include "dsp/LevelMatch.h"
#include "dsp/Limiter.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/ThreeBandEq.h"

// The chain's latency, which it reports and delays its dry path by: the limiter's
// look-ahead while True Peak or Hi-Quality is on, else none.
inline int ChainLatency(bool truePeak, bool hiQuality, int lookahead) { return truePeak || hiQuality ? lookahead : 0; }

// Everything the chain takes from the parameters, read once a block.
struct ChainSettings
{
  ParamSnapshot values; // gain, Amount, Width, EQ, limiter stage and its settings
  bool bypass = false;
  bool levelMatch = false;
};

// Lock-free meter exchange from the audio thread to the idle handler.
struct MeterTaps
{
  std::atomic<float> inPeak{0.f};
  std::atomic<float> glueGr[3]{{0.f}, {0.f}, {0.f}};
  std::atomic<float> limiterGr{0.f};
  std::atomic<float> outPeak{0.f};
  std::atomic<double> inSumSq{0.0};
  std::atomic<double> outSumSq{0.0};
  std::atomic<int> inCount{0};
  std::atomic<int> outCount{0};
};

class AudioChain
{
public:
  // Nanoseconds of a steady clock; the pause rule measures the gaps between blocks with it.
  using Clock = int64_t (*)();
  static int64_t SteadyClockNs();

  // Prepared for 48 kHz stereo until the first Prepare.
  explicit AudioChain(Clock clock = &SteadyClockNs);

  // A new rate prepares every stage, snaps the ramps and fades to `s` and clears the
  // dry delay; the rate it has keeps every state. Either way the look-ahead is published.
  void Prepare(double sampleRate, int channels, const ChainSettings& s);
  // Settings for the next blocks (audio thread).
  void ApplySettings(const ChainSettings& s) { mSettings = s; }
  // Processes `channelCount` channels in place (the first two; a third and more are only
  // guarded). `metering`: the editor is open, taps and loudness are fed.
  void Process(double* const* channels, int channelCount, int frames, bool offline, bool metering);

  // Latency for the settings it was last given (audio thread, or while stopped): with the
  // settings record, not what the limiter last applied, so it is right before the first block.
  int LatencySamples() const;
  // The limiter's look-ahead as of the last Prepare (any thread).
  int LookaheadSamples() const { return mLimiterLatency.load(std::memory_order_relaxed); }

  // Any thread: a full DSP reset before the next block; a restart of the integrated loudness.
  void RequestReset() { mDspResetRequested.store(true); }
  void RequestLoudnessReset() { mLoudnessResetRequested.store(true); }
  // The hot loops' build for the glue stage, the limiter and the loudness meter; before
  // the first Prepare.
  void SetDspKernel(DspKernel kernel)
  {
    mGlue.SetKernel(kernel);
    mLimiter.SetKernel(kernel);
    mLoudness.SetKernel(kernel);
  }
  void SetOutputGuardEnabled(bool on) { mOutputGuard.enabled = on; }
  bool OutputGuardEnabled() const { return mOutputGuard.enabled; }

  // Read by the idle handler and the editor (any thread).
  const MeterTaps& Taps() const { return mMeterTaps; }
  // The idle handler takes the taps by exchanging each with 0.
  MeterTaps& Taps() { return mMeterTaps; }
  double ShortTermLufs() const { return mShortTermLufs.load(std::memory_order_relaxed); }
  double IntegratedLufs() const { return mIntegratedLufs.load(std::memory_order_relaxed); }
  int LoudnessUpdateCount() const { return mLoudnessUpdateCount.load(std::memory_order_relaxed); }
  int LastChannelCount() const { return mLastChannelCount.load(std::memory_order_relaxed); }

  // For tests of the reset rules: the input gain's ramp, the Bypass crossfade, the dry ring's position.
  const GainRamp& InputGainRamp() const { return mGainRamp; }
  const GainRamp& LevelMatchRamp() const { return mLevelMatchRamp; }
  const Crossfade& BypassFade() const { return mBypassFade; }
  int DryRingPosition() const { return mDryRingPos; }

  // The ring holds more than the longest look-ahead at any supported rate.
  static constexpr int kDryRingSize = 2048;
  static constexpr int kSubBlock = 256;

private:
  void ResetDsp();
  void PrepareStages(double sampleRate, int channels);
  void ClearDryRing();
  double LevelMatchGain(int channels) const;

  // What a block settles before its sub-blocks run, the same for each of them.
  struct BlockPlan
  {
    int channels = 0;          // the first one or two, which the stages process
    int dryDelay = 0;          // frames the Bypass's dry signal lags the input by
    bool processing = false;   // not bypassed, or the Bypass crossfade still moving
    bool limiterStage = false; // the limiter on, or its crossfade still moving
    bool metering = false;     // the editor is open: the taps and the loudness are fed
  };
  // What the sub-blocks of a block gather for the output guard and the meters.
  struct BlockReadings
  {
    bool bad = false;                           // a sample for which the output guard silences the block
    float inPeak = 0.f;                         // after the input gain, while metering
    double inSumSq = 0.0;                       // over the channels, while metering
    float glueReductionDb[3] = {0.f, 0.f, 0.f}; // each glue band's largest
  };
  // One sub-block of at most kSubBlock frames through the chain, in place.
  void ProcessSubBlock(double* ch[2], int frames, const BlockPlan& plan, BlockReadings& readings);
  // Its steps, in order.
  void DelayDry(double* ch[2], int frames, const BlockPlan& plan);
  // Whether a sample is beyond the input limit (NaN included).
  bool ApplyInputGain(double* ch[2], int frames, const BlockPlan& plan, BlockReadings& readings);
  void ApplyLimiterStage(double* ch[2], int frames, const BlockPlan& plan);
  void ApplyLevelMatch(double* ch[2], int frames, int channels);
  void MixBypass(double* ch[2], int frames, int channels);
  void PublishMeters(double* const* channels, int frames, const BlockPlan& plan, const BlockReadings& readings);

  Clock mClock;
  ChainSettings mSettings;
  double mLastSampleRate = 0.0; // of the last Prepare; 0 before it
  double mRate = 48000.0;       // the rate the stages run at
  int mDspChannels = 0;
  ThreeBandEq mEq;
  GlueProcessor mGlue;
  Limiter mLimiter;
  LoudnessMeter mLoudness;
  Crossfade mLimiterFade;
  Crossfade mBypassFade;
  GainRamp mGainRamp;
  GainRamp mLevelMatchRamp;
  double mLimiterDry[2][kSubBlock] = {};
  double mDelayedDry[2][kSubBlock] = {};
  double mDryRing[2][kDryRingSize] = {};
  int mDryRingPos = 0;
  OutputGuard mOutputGuard;
  bool mLoudnessFeedOn = false;
  int64_t mLastBlockEndNs = 0;
  int64_t mLastBlockFrames = 0;
  std::atomic<int> mLimiterLatency{72};
  std::atomic<bool> mDspResetRequested{false};
  std::atomic<bool> mLoudnessResetRequested{false};
  MeterTaps mMeterTaps;
  std::atomic<double> mShortTermLufs{-150.0};
  std::atomic<double> mIntegratedLufs{-150.0};
  std::atomic<int> mLoudnessUpdateCount{0};
  std::atomic<int> mLastChannelCount{2};
};
