/*
 * Runs the audio path: gain, EQ, glue, limiter and level match, then a mix with a delayed copy of
 * the input for bypass. ProcessBlock turns the parameters into targets for ramps, fades and
 * stages, has ProcessSubBlock work in place on short pieces, and publishes the meters. Requests
 * and readings cross threads through atomics; the DSP state itself has no lock. OnReset has to
 * come first, since it sets the fade steps, ramp length and limiter coefficients that the blocks
 * use.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/Ulvanto.h"

namespace {
int64_t SteadyNowNs()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}
// Must not exceed the 256 frames of mLimiterDry and mDelayedDry, which hold one sub-block per
// channel.
constexpr int kSubBlock = 256;
} // namespace

void Ulvanto::ResetDsp()
{
  mEq.Reset();
  mGlue.Reset();
  mLimiter.ClearState();
  SilenceLimiterLookahead();
}

void Ulvanto::SilenceLimiterLookahead()
{
  // After a clear the look-ahead window would pass unlimited: stay silent for it
  // and fade back in instead.
  if (mLimiter.latencyInUse > 0)
  {
    // With a latency of 72 frames at 48 kHz, the output stays at zero for 72 frames and then rises
    // by 1/120 a frame, back at unity after 120 more.
    mLimiter.fadeGain = 0.f;
    mLimiter.fadeWait = mLimiter.latencyInUse;
  }
}

void Ulvanto::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames)
{
  ScopedFlushToZero ftz;
  const int nOut = NOutChansConnected();
  CopyInputsToOutputs(inputs, NInChansConnected(), outputs, nOut, nFrames);

  const int M = std::min(nOut, 2);
  const bool editorOpen = mUIOpen.load(std::memory_order_relaxed);
  const double fs = GetSampleRate();

  const bool pause = IsPause(mLastBlockEndNs, SteadyNowNs(), GetRenderingOffline(), mLastBlockFrames, fs);
  const bool requested = mDspResetRequested.exchange(false);
  if (requested || pause)
    ResetDsp();

  // M is 0 when no output is connected; the stages then keep their last preparation. The limiter
  // is left out because its preparation takes the rate alone.
  if (M > 0 && M != mDspChannels)
  {
    mDspChannels = M;
    mEq.Prepare(fs, M);
    mGlue.Prepare(fs, M);
    mLoudness.Prepare(fs);
  }

  mBypassFade.targetOn = Param(kBypass) < 0.5;
  // After bypass is switched on, processing continues until the fade has reached 0, so the
  // processed side does not stop mid-fade.
  const bool processing = mBypassFade.targetOn || mBypassFade.position > 0.0;
  // On the way back from full bypass the stages still hold audio from before it and the ramps an
  // old gain. The first are cleared and the second jump, as the bypass fade covers the step.
  if (processing && !mBypassFade.wasActive)
  {
    ResetDsp();
    mGainRamp.Snap(std::pow(10.0, Param(kGain) / 20.0));
    mLevelMatchRamp.Snap(LevelMatchGain(M));
  }
  mBypassFade.wasActive = processing;

  const double g = std::pow(10.0, Param(kGain) / 20.0);
  if (g != mGainRamp.target)
    mGainRamp.StartTo(g, mGainRamp.length);
  const double lm = LevelMatchGain(M);
  if (lm != mLevelMatchRamp.target)
    mLevelMatchRamp.StartTo(lm, mGainRamp.length);

  if (processing)
  {
    static constexpr double kEqLimit[3] = {9.769028, 6.0, 6.0};
    for (int b = 0; b < 3; ++b)
    {
      const double x = Param(kEqLow + b);
      // A NaN or infinite value leaves the band's previous target in place.
      if (!std::isfinite(x))
        continue;
      // Values within 0.001 dB of zero become exactly 0; 12 dB would become 9.769028 on the low
      // band and 6 on the others.
      mEq.bands[b].targetDb = std::fabs(x) < 0.001 ? 0.0 : std::clamp(x, -kEqLimit[b], kEqLimit[b]);
      if (mEq.fresh && mEq.sampleRate > 0.0)
        mEq.Reset();
    }
    mGlue.amountTarget = std::clamp(Param(kAmount), 0.0, 200.0);
    if (mGlue.fresh && mGlue.sampleRate > 0.0)
      mGlue.Reset();
    mGlue.widthActive = Param(kWidthActive) >= 0.5;
  }

  mLimiterFade.targetOn = Param(kLimiterActive) >= 0.5;
  const bool limiterStage = mLimiterFade.targetOn || mLimiterFade.position > 0.0;
  // The pass-through after this clear equals the limiter's own dry signal, which
  // the fade starts from, so it needs no silencing.
  if (processing && limiterStage && !mLimiterFade.wasActive)
    mLimiter.ClearState();
  mLimiterFade.wasActive = limiterStage;

  mLimiter.ApplySettings(GetLimiterSettings());
  mLimiter.meterOn = editorOpen && processing;
  // Follows ApplySettings because it reads the settings just stored. The look-ahead is held to
  // 2048 - 256 = 1792, which leaves a whole sub-block of room in the dry ring.
  const int d = ChainLatency(mLimiter.settings.truePeak, mLimiter.settings.hiQuality,
                             std::clamp(mLimiter.lookahead, 0, kDryRingSize - kSubBlock));

  bool bad = false;
  float inPeak = 0.f;
  double inSum = 0.0;
  float glueMax[3] = {0.f, 0.f, 0.f};
  if (M > 0)
  {
    double* base[2] = {outputs[0], outputs[M - 1]};
    for (int offset = 0; offset < nFrames; offset += kSubBlock)
    {
      const int W = std::min(kSubBlock, nFrames - offset);
      double* ch[2] = {base[0] + offset, base[1] + offset};
      ProcessSubBlock(ch, M, W, d, processing, limiterStage, editorOpen, bad, inPeak, inSum, glueMax);
    }
  }

  // One bad sample silences the whole block on every output. The stages and the dry ring are
  // cleared too, or the sample could return from filter state or through the delayed dry signal.
  if (mOutputGuard.enabled && (bad || !AllSamplesFinite(outputs, nOut, nFrames)))
  {
    for (int c = 0; c < nOut; ++c)
      std::fill(outputs[c], outputs[c] + std::max(nFrames, 0), 0.0);
    ResetDsp();
    for (auto& ring : mDryRing)
      std::fill(std::begin(ring), std::end(ring), 0.0);
  }

  float r = 0.f, p = 0.f;
  if (processing && M > 0)
  {
    const float gr = mLimiter.meterGrMax, op = mLimiter.meterOutPeak;
    mLimiter.meterGrMax = 0.f;
    mLimiter.meterOutPeak = 0.f;
    if (limiterStage)
    {
      r = gr;
      p = op;
    }
  }
  if (M > 0)
    mLastChannelCount.store(M, std::memory_order_relaxed);

  if (mLoudnessResetRequested.exchange(false))
  {
    mLoudness.ResetIntegrated();
    mIntegratedLufs.store(mLoudness.integratedLufs, std::memory_order_relaxed);
  }
  if (editorOpen && !mLoudnessFeedOn)
  {
    mLoudness.RestartFeed();
    mShortTermLufs.store(mLoudness.shortTermLufs, std::memory_order_relaxed);
  }
  mLoudnessFeedOn = editorOpen;

  if (editorOpen && M > 0 && nFrames > 0)
  {
    if (mLoudness.Process(outputs, M, nFrames) > 0)
    {
      mShortTermLufs.store(mLoudness.shortTermLufs, std::memory_order_relaxed);
      mIntegratedLufs.store(mLoudness.integratedLufs, std::memory_order_relaxed);
    }
    mLoudnessUpdateCount.fetch_add(1, std::memory_order_relaxed);
    double sOut = 0.0;
    double outMax = 0.0;
    for (int c = 0; c < M; ++c)
      for (int i = 0; i < nFrames; ++i)
      {
        const double x = outputs[c][i];
        sOut += x * x;
        outMax = std::max(outMax, std::fabs(x));
      }
    if (!(processing && limiterStage))
      p = std::max(p, ToFloatClamped(outMax));
    // Accumulated, not stored, because several blocks can pass before the other thread reads. The
    // sum is averaged over the channels, so the count is in frames.
    AtomicAdd(mMeterTaps.outSumSq, sOut / M);
    mMeterTaps.outCount.fetch_add(nFrames, std::memory_order_relaxed);
    AtomicRaise(mMeterTaps.inPeak, inPeak);
    AtomicAdd(mMeterTaps.inSumSq, inSum / M);
    mMeterTaps.inCount.fetch_add(nFrames, std::memory_order_relaxed);
    for (int b = 0; b < 3; ++b)
      AtomicRaise(mMeterTaps.glueGr[b], glueMax[b]);
    AtomicRaise(mMeterTaps.limiterGr, r);
    AtomicRaise(mMeterTaps.outPeak, p);
  }

  mLastBlockFrames = std::max(nFrames, 0);
  // Taken last, so the next block's pause check measures the gap between calls without this
  // block's own processing time.
  mLastBlockEndNs = SteadyNowNs();
}

void Ulvanto::ProcessSubBlock(double* ch[2], int M, int W, int d, bool processing, bool limiterStage, bool editorOpen,
                              bool& bad, float& inPeak, double& inSum, float glueMax[3])
{
  // The whole sub-block goes in before the delayed one comes out: d leaves
  // room for it (d + W <= the ring's size).
  static_assert((kDryRingSize & (kDryRingSize - 1)) == 0);
  constexpr int kMask = kDryRingSize - 1;
  // Both copies may wrap. With the position at 2000, W = 256 and d = 72, 48 frames go in at the
  // end and 208 at the start; reading begins at 1928 and takes 120 frames, then 136 from the
  // start.
  const int first = std::min(W, kDryRingSize - mDryRingPos);
  const int from = (mDryRingPos - d + kDryRingSize) & kMask;
  const int firstOut = std::min(W, kDryRingSize - from);
  for (int c = 0; c < M; ++c)
  {
    double* ring = mDryRing[c];
    std::copy(ch[c], ch[c] + first, ring + mDryRingPos);
    std::copy(ch[c] + first, ch[c] + W, ring);
    std::copy(ring + from, ring + from + firstOut, mDelayedDry[c]);
    std::copy(ring, ring + (W - firstOut), mDelayedDry[c] + firstOut);
  }
  mDryRingPos = (mDryRingPos + W) & kMask;

  if (!processing)
  {
    for (int c = 0; c < M; ++c)
      std::copy(mDelayedDry[c], mDelayedDry[c] + W, ch[c]);
    return;
  }

  bool inBad = false;
  if (mGainRamp.remaining > 0 || editorOpen)
    for (int i = 0; i < W; ++i)
    {
      mGainRamp.Advance();
      const double gain = mGainRamp.current;
      for (int c = 0; c < M; ++c)
      {
        const double x = ch[c][i] * gain;
        ch[c][i] = x;
        // NaN fails the comparison and counts as bad.
        inBad |= !(std::fabs(x) <= kGuardInputLimit);
        if (editorOpen)
        {
          inPeak = std::max(inPeak, ToFloatClamped(std::fabs(x)));
          inSum += x * x;
        }
      }
    }
  else
  {
    // A settled gain: the same products, a channel at a time.
    const double gain = mGainRamp.current;
    for (int c = 0; c < M; ++c)
      for (int i = 0; i < W; ++i)
      {
        const double x = ch[c][i] * gain;
        ch[c][i] = x;
        inBad |= !(std::fabs(x) <= kGuardInputLimit);
      }
  }
  // An absurd input would be compressed out of sight by the glue stage while its
  // detectors hold the overload for seconds: the guard takes it as a bad sample.
  if (mOutputGuard.enabled && inBad)
    bad = true;

  mEq.Process(ch, W);
  mGlue.Process(ch, W);

  for (int b = 0; b < 3; ++b)
  {
    // The sign is flipped, so a gain change of -3 dB is kept as 3. It is sampled once per
    // sub-block, after the last frame.
    const double gr = mGlue.idle ? 0.0 : -mGlue.bands[b].grDb;
    glueMax[b] = std::max(glueMax[b], ToFloatClamped(gr));
  }

  // Checked ahead of the limiter, which turns NaN and infinity into 0 and would hide them from the
  // final check in ProcessBlock.
  if (mOutputGuard.enabled && !bad)
    bad = !AllSamplesFinite(ch, M, W);

  // While off, the limiter still runs its delay line, so switching it does not shift the audio in
  // time. During the fade, the dry signal comes from the same delay line as the limited one, so
  // the two mix in step.
  if (limiterStage)
  {
    double* dry[2] = {mLimiterDry[0], mLimiterDry[1]};
    mLimiter.Process(ch, ch, M, W, dry);
    if (!mLimiterFade.Settled())
      for (int i = 0; i < W; ++i)
      {
        mLimiterFade.Advance();
        for (int c = 0; c < M; ++c)
          ch[c][i] = mLimiterFade.Mix(ch[c][i], mLimiterDry[c][i]);
      }
  }
  else
    mLimiter.ProcessInactive(ch, ch, M, W, nullptr);

  for (int i = 0; i < W; ++i)
  {
    // A settled gain of exactly 1 changes nothing, so the loop ends once the ramp arrives there,
    // even partway through.
    if (mLevelMatchRamp.remaining <= 0 && mLevelMatchRamp.current == 1.0)
      break;
    mLevelMatchRamp.Advance();
    for (int c = 0; c < M; ++c)
      ch[c][i] *= mLevelMatchRamp.current;
  }

  // Mixed in after the level match, so the bypassed side carries neither that gain nor the input
  // gain.
  if (!mBypassFade.Settled())
    for (int i = 0; i < W; ++i)
    {
      mBypassFade.Advance();
      for (int c = 0; c < M; ++c)
        ch[c][i] = mBypassFade.Mix(ch[c][i], mDelayedDry[c][i]);
    }
}

void Ulvanto::OnReset()
{
  const double fs = GetSampleRate();
  // An unchanged rate skips the preparation and the audio state carries on; the latency below is
  // checked either way.
  if (fs != mLastSampleRate)
  {
    mLastSampleRate = fs;
    const int channels = std::clamp(NOutChansConnected(), 1, 2);
    mDspChannels = channels;
    mEq.Prepare(fs, channels);
    mGlue.Prepare(fs, channels);
    // Comes before Prepare, whose reset takes the smoothed threshold, the smoothed ceiling and the
    // latency from these settings; in the other order they would start from the old ones.
    mLimiter.ApplySettings(GetLimiterSettings());
    mLimiter.Prepare(fs);
    mLoudness.Prepare(fs);
    mShortTermLufs.store(mLoudness.shortTermLufs, std::memory_order_relaxed);
    mIntegratedLufs.store(mLoudness.integratedLufs, std::memory_order_relaxed);
    // A full fade takes 20 ms, a step of 1/960 at 48 kHz. The positions below are set to their end
    // points, so playback does not begin with a fade.
    const double s = 1.0 / (0.02 * (fs > 0.0 ? fs : 48000.0));
    const bool limOn = Param(kLimiterActive) >= 0.5;
    mLimiterFade.step = s;
    mLimiterFade.position = limOn ? 1.0 : 0.0;
    mLimiterFade.targetOn = mLimiterFade.wasActive = limOn;
    const bool procOn = Param(kBypass) < 0.5;
    mBypassFade.step = s;
    mBypassFade.position = procOn ? 1.0 : 0.0;
    mBypassFade.targetOn = mBypassFade.wasActive = procOn;
    for (auto& ring : mDryRing)
      std::fill(std::begin(ring), std::end(ring), 0.0);
    mDryRingPos = 0;
    mGainRamp.length = std::max(1, static_cast<int>(std::lround(0.02 * fs)));
    mGainRamp.Snap(std::pow(10.0, Param(kGain) / 20.0));
    mLevelMatchRamp.Snap(LevelMatchGain(mDspChannels));
    mLastBlockEndNs = 0;
  }
  // Stored before LatencyForParams reads it back. The look-ahead is 1.5 ms: 72 frames at 48 kHz,
  // 66 at 44.1 kHz.
  mLimiterLatency.store(mLimiter.lookahead, std::memory_order_relaxed);
  // From the parameters, not the settings the last block applied: a host that restarts
  // on a reported change before any block must find the value it was told.
  const int L = LatencyForParams();
  if (L != GetLatency())
  {
    // GetLatency matches from here on, so the flag is what makes OnIdle tell the host.
    IPlugProcessor::SetLatency(L);
    mLatencyChanged.store(true);
  }
}

int Ulvanto::LatencyForParams() const
{
  return ChainLatency(Param(kLimiterTruePeak) >= 0.5, Param(kLimiterHiQuality) >= 0.5,
                      mLimiterLatency.load(std::memory_order_relaxed));
}

LimiterSettings Ulvanto::GetLimiterSettings() const
{
  LimiterSettings s;
  s.thresholdDb = ToFloatClamped(Param(kLimiterThreshold));
  s.ceilingDb = ToFloatClamped(Param(kLimiterCeiling));
  s.hiQuality = Param(kLimiterHiQuality) >= 0.5;
  s.truePeak = Param(kLimiterTruePeak) >= 0.5;
  s.mode = 2;
  return s;
}

ParamSnapshot Ulvanto::TakeParamSnapshot() const
{
  ParamSnapshot s;
  s.gainDb = Param(kGain);
  s.amount = Param(kAmount);
  s.widthActive = Param(kWidthActive) >= 0.5;
  for (int b = 0; b < 3; ++b)
    s.eqDb[b] = Param(kEqLow + b);
  s.limiterActive = Param(kLimiterActive) >= 0.5;
  s.limiter = GetLimiterSettings();
  return s;
}

double Ulvanto::LevelMatchGain(int channels) const
{
  // Follows the parameter values directly and so can jump with them; the ramp in ProcessBlock does
  // the smoothing.
  return LevelMatchLinearGain(TakeParamSnapshot(), channels, Param(kLevelMatch) >= 0.5);
}
