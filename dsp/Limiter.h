#pragma once
// Peak limiter with three ways of working: zero-latency (no look-ahead, soft
// clip 2 dB above the ceiling), Hi-Quality (sample-peak look-ahead) and True
// Peak (look-ahead on four-times interpolated peaks). Audio is held as float.
#include <cstdint>

#include "dsp/DspKernel.h"
#include "dsp/TruePeak.h"

// The non-recursive per-frame math of the block path, over arrays of n frames
// padded to kPad (LimiterKernel_*.cpp).
struct LimiterKernels
{
  static constexpr int kMaxFrames = 128;
  static constexpr int kPad = 16;
  // out[i] = the true peak of frame i over channels x[0..chans-1], as
  // Limiter::DetectTruePeak: x[c][i + 31] is frame i, x[c][0..30] the frames
  // before; last[c] as there.
  void (*truePeak)(const float* const* x, int chans, int n, const float (*filters)[kTruePeakTaps], float* last,
                   float* out);
  // g[i] = 1 where passThrough[i] > 0, else 10^(-reductionDb[i] / 20) drive[i].
  void (*gain)(const float* reductionDb, const float* drive, const float* passThrough, float* g, int n);
  // One channel into the delay line: ring[i] = in[i] as float (0 beyond float
  // range and for NaN); peak[i] raised to its magnitude.
  void (*input)(const double* in, float* ring, float* peak, int n);
  // One channel out of the delay line, x[i] leaving: dry[i] = x[i] fade[i] (dry
  // may be null), out[i] = x[i] g[i] fade[i], held within +-ceiling[i] unless
  // passThrough[i] > 0; with headroom > 0 not held, and *beyond set when a frame
  // not passed through is beyond ceiling[i] headroom. Returns the largest |out[i]|.
  float (*output)(const float* x, const float* g, const float* fade, const float* passThrough, const float* ceiling,
                  double* out, double* dry, int n, float headroom, bool* beyond);
};
const LimiterKernels& LimiterKernelsBaseline();
const LimiterKernels& LimiterKernelsAvx2();

// A reduction held for some frames after each new maximum, then let go: the
// slow, fast and peak detectors' common step (Limiter.cpp).
struct HeldReduction
{
  float held = 0.f;
  int32_t holdLeft = 0;
  // x from a new maximum on for holdFrames frames, then a one-pole release
  // towards x by releaseCoef (0 once below 1e-5).
  float Release(float x, int32_t holdFrames, float releaseCoef);
  // The same hold, then x itself.
  float Follow(float x, int32_t holdFrames);

private:
  // Whether x is held (or is the new maximum); y is then the output.
  bool Hold(float x, int32_t holdFrames, float& y);
};

// Every ring of the limiter and its delay line.
constexpr int kLimiterRingSize = 1024;

// The largest of the last maxWindow look-ahead reductions (Limiter.cpp). The frame
// loop keeps a monotonic queue; the block path works over a chunk at a time from
// the values kept by stamp and leaves the queue to be rebuilt from them.
struct SlidingMaximum
{
  static constexpr uint32_t kMask = kLimiterRingSize - 1;
  int32_t maxWindow = 1;
  float maxValues[kLimiterRingSize] = {};
  uint32_t maxStamps[kLimiterRingSize] = {};
  uint32_t maxHead = 0, maxTail = 0;     // counters, used modulo 1024
  uint32_t sampleCount = 0;              // the stamp of the next value
  float maxInput[kLimiterRingSize] = {}; // the values by stamp
  bool maxQueueStale = false;
  float slideBuffer[2][kLimiterRingSize + LimiterKernels::kMaxFrames] = {}; // the block path's passes

  // Empty, for a window of `window` values (the values before count as 0).
  void Clear(int32_t window);
  // The frame loop's step: v comes in; returns the window's maximum.
  float Push(float v);
  // The queue from the last maxWindow values, after the block path ran.
  void RebuildQueue();
  // out[i] = the maximum of the window up to values[i], for n <= kMaxFrames
  // frames (the block path); the queue is left stale.
  void OverChunk(const float* values, int n, float* out);

private:
  // The queue's step: v comes in at stamp, what left the window goes.
  void PushQueue(float v, uint32_t stamp);
};

// The moving average over boxWindow frames that ramps the look-ahead reduction
// (Limiter.cpp). Its sum stays in double and is set to exactly 0 whenever the
// window holds only zeros, so rounding drift cannot build up through silence.
struct BoxAverage
{
  // The part that changes every frame: a frame loop keeps a copy in registers.
  struct Running
  {
    double boxSum = 0.0;
    int32_t boxNonZero = 0;
    uint32_t boxPos = 0; // counter, used modulo 1024
  };
  int32_t boxWindow = 1;
  Running running;
  float boxRing[kLimiterRingSize] = {};

  // Empty, over `window` frames.
  void Clear(int32_t window);
  // y comes in; returns the average. The running state is r (running, or its copy).
  float Step(Running& r, float y);
};

// The fade that covers a change of latency or true-peak use: out, the change
// applied at the bottom, silent for the new latency, back in (Limiter.cpp).
struct ModeChangeFade
{
  float fadeStep = 0.f; // per frame
  float fadeGain = 1.f;
  int32_t fadeWait = 0; // frames of silence still to come
  bool reconfigurePending = false;

  // One frame; true in the frame that reaches the bottom, where the owner
  // applies the change and sets fadeWait.
  bool Step();
  // Neither waiting nor below unity.
  bool AtUnity() const { return fadeWait == 0 && !(fadeGain < 1.f); }
};

struct LimiterSettings
{
  float thresholdDb = 0.f; // -30..0
  float ceilingDb = -2.f;  // -30..0
  bool hiQuality = false;
  bool truePeak = false;
};

class Limiter
{
public:
  static constexpr int kRingSize = kLimiterRingSize;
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
  // latency or true-peak use starts the mode-change fade.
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
  float ReductionDb(float p) const { return ReductionDb(p, driveGain, detectCeiling); }
  // The same at a given drive gain and detection ceiling. (The logarithm stays
  // the standard library's: its levels decide holds and releases, and a vector
  // logarithm's last bit would move a decision now and then.)
  static float ReductionDb(float p, float drive, float detect);

  // After a clear the look-ahead window would pass unlimited: stay silent for
  // it and fade back in instead.
  void SilenceLookahead()
  {
    if (latencyInUse > 0)
    {
      fade.fadeGain = 0.f;
      fade.fadeWait = latencyInUse;
    }
  }
  const LimiterSettings& Settings() const { return settings; }
  // The look-ahead in frames the settings ask for (its latency where Hi-Quality or True Peak is on).
  int32_t LookaheadFrames() const { return lookahead; }
  // Whether Process keeps the meter maxima (editor open).
  void SetMeterOn(bool on) { meterOn = on; }
  // The largest reduction (dB) and output peak (linear) since the last take.
  float TakeMeterReductionDb()
  {
    const float v = meterGrMax;
    meterGrMax = 0.f;
    return v;
  }
  float TakeMeterOutPeak()
  {
    const float v = meterOutPeak;
    meterOutPeak = 0.f;
    return v;
  }

  // The kernels the block path uses from the next Prepare (kAuto: the best this CPU runs).
  void SetKernel(DspKernel k) { kernel = k; }
  DspKernel KernelInUse() const { return kernelInUse; }
  double SampleRateHz() const { return sampleRate; }
  // The latency in frames the limiter runs with now (0 at zero latency).
  int32_t LatencyInUseFrames() const { return latencyInUse; }
  // The meter maxima as they stand, without taking them.
  float MeterReductionDb() const { return meterGrMax; }
  float MeterOutPeak() const { return meterOutPeak; }
  // Linear gains of the current settings: the ceiling, the drive into the
  // detector, the detection ceiling, the zero-latency clip's headroom and the
  // detector's ratio to the ceiling.
  float CeilingGain() const { return ceilingGain; }
  float DriveGain() const { return driveGain; }
  float DetectCeilingGain() const { return detectCeiling; }
  float ClipHeadroomGain() const { return clipHeadroomGain; }
  float DetectFactor() const { return detectFactor; }
  double SmoothedCeilingDb() const { return smoothedCeilingDb; }
  const float (&TruePeakFilters() const)[kTruePeakFilters][kTruePeakTaps] { return truePeakFilters; }

private:
  // Tests reach the windows, holds and ring counters through it; nothing else does.
  friend struct LimiterTestAccess;

  LimiterSettings settings{0.f, -2.f, false, false};
  double sampleRate = 48000.0;
  int32_t lookahead = 72;
  double smoothingCoef = 0.0;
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
  ModeChangeFade fade;
  int32_t passThrough = 0;
  SlidingMaximum slidingMax;
  BoxAverage box;
  float aheadRing[kRingSize] = {};
  uint32_t aheadPos = 0; // counter, used modulo 1024
  int32_t aheadDelay = 0;
  bool meterOn = false;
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
  int32_t slowHold = 0;
  int32_t peakHold = 0;
  int32_t rampLength = 0;
  float slowAttackCoef = 0.f;
  float slowReleaseStep = 0.f;
  float peakReleaseCoef = 0.f;
  HeldReduction slowHeld;
  float slowStage1 = 0.f, slowStage2 = 0.f;
  HeldReduction peakHeld;
  HeldReduction fastHeld;
  int32_t fastHold = 0;
  float fastReleaseCoef = 0.f;
  float fastOffset = 0.f;
  float clipHeadroomGain = 0.f;
  DspKernel kernel = DspKernel::kAuto; // resolved at Prepare
  DspKernel kernelInUse = DspKernel::kReference;
  // Hi-Quality block path: each frame's sample-peak reduction by delay-line
  // index, valid for the newest nowRun frames, all at nowDrive and nowDetect.
  float nowRing[kRingSize] = {};
  int32_t nowRun = 0;
  float nowDrive = 0.f, nowDetect = 0.f;

  static constexpr int kBlockChunk = LimiterKernels::kMaxFrames;
  // The active path in chunks: per-frame recursions in order, the rest over arrays.
  void RunBlocks(const LimiterKernels& k, const double* const* inputs, double* const* outputs, int chans, int frames,
                 double* const* dryOut);
  void RunChunk(const LimiterKernels& k, const double* const* inputs, double* const* outputs, int chans, int frames,
                double* const* dryOut);
  // Where one chunk's frames enter and leave the delay line, and the way of working.
  struct ChunkLayout
  {
    int frames;
    int chans;
    int padEnd;        // the kernels read up to here, kPad frames past the chunk
    int32_t latency;   // latencyInUse
    bool truePeak;     // look-ahead on true peaks
    bool hiQuality;    // look-ahead on sample peaks
    uint32_t firstIn;  // frame i goes into the delay line at firstIn + i
    uint32_t firstOut; // and leaves it from firstOut + i
  };
  // One chunk's per-frame values, as arrays the kernels take.
  struct ChunkFrames
  {
    static constexpr int kLen = kBlockChunk + LimiterKernels::kPad;
    static constexpr int kHistory = kTruePeakTaps - 1;
    alignas(64) float drive[kLen];
    alignas(64) float detect[kLen];
    alignas(64) float ceiling[kLen];
    alignas(64) float fade[kLen];
    alignas(64) float pass[kLen]; // 1 for a pass-through frame
    alignas(64) float peak[kLen];
    alignas(64) float ahead[kLen]; // Hi-Quality's look-ahead peaks, then the sliding maximum
    alignas(64) float now[kLen];
    alignas(64) float aheadDb[kLen];
    alignas(64) float reduction[kLen];
    alignas(64) float gain[kLen];
    // The true-peak detector's rows: kHistory frames before the chunk, then its frames.
    alignas(64) float x[2][kHistory + kLen];
    bool reuse[kBlockChunk]; // Hi-Quality: the look-ahead reduction is already in nowRing
    float overshoot[kBlockChunk];
  };
  // The chunk's steps, in order.
  // Glide, fade and pass-through by frame; whether all three were settled (one value each).
  bool ChunkGains(ChunkFrames& f, int n);
  // The input into the delay line (and the true-peak rows), the sample peak of each frame.
  void ChunkInput(const LimiterKernels& k, const double* const* inputs, const ChunkLayout& c, ChunkFrames& f);
  // Hi-Quality: the peaks of the frames that leave rampLength frames from now, where not reused.
  void ChunkAheadPeaks(const ChunkLayout& c, bool settled, ChunkFrames& f);
  // The detector levels in dB.
  void ChunkLevelsDb(const ChunkLayout& c, ChunkFrames& f);
  // The detectors, frame by frame, into the reduction.
  void ChunkReductions(const ChunkLayout& c, ChunkFrames& f);
  // Out of the delay line, channel by channel, and the meters.
  void ChunkOutput(const LimiterKernels& k, double* const* outputs, double* const* dryOut, const ChunkLayout& c,
                   ChunkFrames& f);
  // The output's true peak into the meter.
  void ChunkMeterTruePeak(const LimiterKernels& k, const double* const* outputs, const ChunkLayout& c, ChunkFrames& f);
  // The histories keep the newest 32 frames in and (with true peak) out.
  void ChunkHistories(const double* const* outputs, const ChunkLayout& c);
  // One frame's values for OutputStep.
  struct FrameGains
  {
    float g;           // gain
    float reductionDb; // G
    float fade;
    float ceiling; // ceilingGain
    bool passThrough;
    uint32_t outIndex;  // the delay-line frame that leaves now
    bool meterTruePeak; // the output's true peak into the meter
  };
  uint32_t OutIndex() const;
  void GlideStep();
  void FadeStep();
  // Advances the delay line by one frame of input i; returns its sample peak.
  float InputStep(const double* const* inputs, int i, int chans);
  // Sample peak of the frame that leaves the delay line rampLength frames from now.
  float AheadLevel(int chans) const;
  float ZeroLatencyReduction(float now);
  // The same over the given detector state (the slow detector's hold and stages).
  float ZeroLatencyStep(HeldReduction& fast, HeldReduction& held, float& stage1, float& stage2, float now) const;
  // aheadDb is the reduction for AheadLevel (unused with true peak).
  float LookaheadReduction(float now, float aheadDb);
  // out[i] = ReductionDb(p[i], drive[i], detect[i]) for n <= kBlockChunk frames.
  static void ReductionsDb(const float* p, const float* drive, const float* detect, float* out, int n);
  // Pushes the n frames of ring from index start on into h (the newest 32 of them).
  static void PushHistory(TruePeakHistory& h, const float* ring, uint32_t start, int n);
  // The rest of the look-ahead detector from the window's maximum m on.
  float HeldAverage(float m, float now);
  // Its peak release and moving average over the given state; the average.
  float BoxStep(HeldReduction& peak, BoxAverage::Running& running, float m);
  void OutputStep(double* const* outputs, double* const* dryOut, int i, int chans, const FrameGains& f);
  template <bool kActive>
  void Run(const double* const* inputs, double* const* outputs, int channels, int frames, double* const* dryOut);
  void ApplyGainRule();
  int32_t TargetLatency() const;
  float SlowDetector(float now);
  // The same over the given state.
  float SlowStep(HeldReduction& held, float& stage1, float& stage2, float now) const;
};
