/*
 * Turns each block into processed audio in two layers. Process first settles what holds for the
 * whole block (resets, ramp targets, which stages run, the dry delay) in a BlockPlan, then sends
 * sub-blocks of at most 256 frames through the stages, which gather their findings in
 * BlockReadings. The output guard judges the finished block, and PublishMeters hands the results
 * to other threads through atomics. Ramps, crossfades and the dry ring carry over from one
 * sub-block to the next, so the steps depend on their order. Other threads ask for resets through
 * flags that the next block takes.
 */
#include "chain/AudioChain.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "chain/PauseRule.h"
#include "chain/SampleChecks.h"
#include "dsp/EqTravel.h"

namespace {
// 20 dB gives 10 and -20 dB gives 0.1. 0 dB gives exactly 1, the value for which the gain loops
// skip their multiplication.
double DbToGain(double db) { return std::pow(10.0, db / 20.0); }
} // namespace

// A steady clock doesn't jump when the system time is set, so a difference of two readings is a
// true elapsed time.
int64_t AudioChain::SteadyClockNs()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

// mLastSampleRate stays 0 here, so the first Prepare does its full setup even when it also asks
// for 48 kHz.
AudioChain::AudioChain(Clock clock) : mClock(clock)
{
  mEq.Prepare(48000.0, 2);
  mGlue.Prepare(48000.0, 2);
  mLimiter.Prepare(48000.0);
  mLoudness.Prepare(48000.0);
}

// Clears only the signal state of the stages. Ramps, crossfades, the dry ring and the loudness
// meter keep theirs, and callers that need those reset do it themselves.
void AudioChain::ResetDsp()
{
  mEq.Reset();
  mGlue.Reset();
  mLimiter.ClearState();
  mLimiter.SilenceLookahead();
}

// The limiter isn't prepared here, as it is told the channel count with each call. mDspChannels
// records the count so that Process can notice a change.
void AudioChain::PrepareStages(double sampleRate, int channels)
{
  mDspChannels = channels;
  mEq.Prepare(sampleRate, channels);
  mGlue.Prepare(sampleRate, channels);
}

// Leaves the write position alone: in a ring of zeros any position reads the same.
void AudioChain::ClearDryRing()
{
  for (auto& ring : mDryRing)
    std::fill(std::begin(ring), std::end(ring), 0.0);
}

double AudioChain::LevelMatchGain(int channels) const
{
  return LevelMatchLinearGain(mSettings.values, channels, mSettings.levelMatch);
}

void AudioChain::Prepare(double fs, int channels, const ChainSettings& s)
{
  mSettings = s;
  // With the rate unchanged, a new channel count isn't acted on here; Process picks it up at the
  // next block.
  if (fs != mLastSampleRate)
  {
    mLastSampleRate = fs;
    mRate = fs;
    PrepareStages(fs, std::clamp(channels, 1, 2));
    mLimiter.ApplySettings(s.values.limiter);
    mLimiter.Prepare(fs);
    mLoudness.Prepare(fs);
    mShortTermLufs.store(mLoudness.ShortTermLufs(), std::memory_order_relaxed);
    mIntegratedLufs.store(mLoudness.IntegratedLufs(), std::memory_order_relaxed);
    // A crossfade takes 20 ms: at 48 kHz the step is 1/960. A rate of zero or less falls back to
    // 48 kHz, which avoids a division by zero.
    const double step = 1.0 / (0.02 * (fs > 0.0 ? fs : 48000.0));
    const bool limOn = s.values.limiterActive;
    mLimiterFade.step = step;
    // The fade starts at its end, and wasActive agrees with it, so the first block neither fades
    // in nor takes the stage for newly switched on.
    mLimiterFade.position = limOn ? 1.0 : 0.0;
    mLimiterFade.targetOn = mLimiterFade.wasActive = limOn;
    const bool procOn = !s.bypass;
    mBypassFade.step = step;
    mBypassFade.position = procOn ? 1.0 : 0.0;
    mBypassFade.targetOn = mBypassFade.wasActive = procOn;
    ClearDryRing();
    mDryRingPos = 0;
    mGainRamp.length = std::max(1, static_cast<int>(std::lround(0.02 * fs)));
    mGainRamp.Snap(DbToGain(s.values.gainDb));
    // Needs the channel count that PrepareStages stored above.
    mLevelMatchRamp.Snap(LevelMatchGain(mDspChannels));
    // Back to the value a new chain has, so the pause rule sees the next block as a first one.
    mLastBlockEndNs = 0;
  }
  mLimiterLatency.store(mLimiter.LookaheadFrames(), std::memory_order_relaxed);
}

int AudioChain::LatencySamples() const
{
  return ChainLatency(mSettings.values.limiter.truePeak, mSettings.values.limiter.hiQuality, LookaheadSamples());
}

// A block without frames or channels still takes pending requests and new settings; only the audio
// loops and the metering have nothing to do.
void AudioChain::Process(double* const* outputs, int nOut, int nFrames, bool offline, bool metering)
{
  ScopedFlushToZero ftz;
  BlockPlan plan;
  plan.channels = std::min(nOut, 2);
  plan.metering = metering;
  const int channels = plan.channels;
  const double fs = mRate;
  const ChainSettings& s = mSettings;

  const bool pause = IsPause(mLastBlockEndNs, mClock(), offline, mLastBlockFrames, fs);
  // Taken before the test below, so a request is used up even when a pause causes the reset
  // anyway. Several requests between two blocks make one reset.
  const bool requested = mDspResetRequested.exchange(false);
  if (requested || pause)
    ResetDsp();

  // A count of 0 keeps the present setup, so an empty block doesn't throw the stages' state away.
  if (channels > 0 && channels != mDspChannels)
  {
    PrepareStages(fs, channels);
    mLoudness.Prepare(fs);
  }

  mBypassFade.targetOn = !s.bypass;
  // The stages run on while the crossfade to Bypass is moving, about 960 frames at 48 kHz, because
  // it needs a processed signal to fade from.
  const bool processing = mBypassFade.targetOn || mBypassFade.position > 0.0;
  plan.processing = processing;
  // While bypassed the stages got no audio and the ramps stood still. Both would resume from old
  // values, so they are reset and snapped before the fade back in.
  if (processing && !mBypassFade.wasActive)
  {
    ResetDsp();
    mGainRamp.Snap(DbToGain(s.values.gainDb));
    mLevelMatchRamp.Snap(LevelMatchGain(channels));
  }
  mBypassFade.wasActive = processing;

  const double g = DbToGain(s.values.gainDb);
  // Compared with the target, not the current gain: a ramp already on its way there isn't
  // restarted at each block.
  if (g != mGainRamp.target)
    mGainRamp.StartTo(g, mGainRamp.length);
  const double lm = LevelMatchGain(channels);
  if (lm != mLevelMatchRamp.target)
    mLevelMatchRamp.StartTo(lm, mGainRamp.length);

  if (processing)
  {
    for (int b = 0; b < 3; ++b)
    {
      const double x = s.values.eqDb[b];
      // A band with a NaN or infinite value keeps its earlier target. Values within 0.001 dB of
      // zero become exactly 0.
      if (!std::isfinite(x))
        continue;
      mEq.SetBandTargetDb(b, std::fabs(x) < 0.001 ? 0.0 : std::clamp(x, -EqTravelMaxDb(b), EqTravelMaxDb(b)));
      if (mEq.IsFreshAndPrepared())
        mEq.Reset();
    }
    mGlue.SetAmountPercent(std::clamp(s.values.amount, 0.0, 200.0));
    if (mGlue.IsFreshAndPrepared())
      mGlue.Reset();
    mGlue.SetWidthActive(s.values.widthActive);
  }

  mLimiterFade.targetOn = s.values.limiterActive;
  const bool limiterStage = mLimiterFade.targetOn || mLimiterFade.position > 0.0;
  plan.limiterStage = limiterStage;
  // The pass-through after this clear equals the limiter's own dry signal, which
  // the fade starts from, so it needs no silencing.
  if (processing && limiterStage && !mLimiterFade.wasActive)
    mLimiter.ClearState();
  mLimiterFade.wasActive = limiterStage;

  // Has to come before Settings() is read below, so that the dry delay follows what the limiter
  // uses in this block.
  mLimiter.ApplySettings(s.values.limiter);
  mLimiter.SetMeterOn(metering && processing);
  const LimiterSettings& applied = mLimiter.Settings();
  // The limit is 2048 - 256 = 1792 frames. With a longer delay, a full sub-block written into the
  // ring would overwrite dry samples not yet read.
  plan.dryDelay = ChainLatency(applied.truePeak, applied.hiQuality,
                               std::clamp(mLimiter.LookaheadFrames(), 0, kDryRingSize - kSubBlock));

  BlockReadings readings;
  if (channels > 0)
  {
    // In mono both pointers are the same buffer; the stages go by the channel count and don't
    // process it twice.
    double* base[2] = {outputs[0], outputs[channels - 1]};
    // The scratch buffers hold kSubBlock frames, which sets the limit: 600 frames run as 256, 256
    // and 88.
    for (int offset = 0; offset < nFrames; offset += kSubBlock)
    {
      double* ch[2] = {base[0] + offset, base[1] + offset};
      ProcessSubBlock(ch, std::min(kSubBlock, nFrames - offset), plan, readings);
    }
  }

  // One bad sample silences the whole block on all nOut channels, including those past the second
  // that no stage touched.
  if (mOutputGuard.enabled && (readings.bad || !AllSamplesFinite(outputs, nOut, nFrames)))
  {
    for (int c = 0; c < nOut; ++c)
      std::fill(outputs[c], outputs[c] + std::max(nFrames, 0), 0.0);
    // A NaN could live on in filter state, and the ring holds the raw input, so both are cleared
    // lest later blocks bring it back.
    ResetDsp();
    ClearDryRing();
  }

  PublishMeters(outputs, nFrames, plan, readings);

  mLastBlockFrames = std::max(nFrames, 0);
  mLastBlockEndNs = mClock();
}

void AudioChain::PublishMeters(double* const* outputs, int nFrames, const BlockPlan& plan,
                               const BlockReadings& readings)
{
  const int channels = plan.channels;
  const bool metering = plan.metering;
  float limiterGr = 0.f, outPeak = 0.f;
  if (plan.processing && channels > 0)
  {
    // Both readings are taken whenever the chain processes, and dropped while the limiter stage is
    // off.
    const float gr = mLimiter.TakeMeterReductionDb(), op = mLimiter.TakeMeterOutPeak();
    if (plan.limiterStage)
    {
      limiterGr = gr;
      outPeak = op;
    }
  }
  if (channels > 0)
    mLastChannelCount.store(channels, std::memory_order_relaxed);

  // Handled before the early return, so a reset asked for while the editor is closed takes effect
  // and shows at once.
  if (mLoudnessResetRequested.exchange(false))
  {
    mLoudness.ResetIntegrated();
    mIntegratedLufs.store(mLoudness.IntegratedLufs(), std::memory_order_relaxed);
  }
  // Metering has just come on: blocks went by unfed, so the feed restarts. The integrated value
  // isn't published anew here.
  if (metering && !mLoudnessFeedOn)
  {
    mLoudness.RestartFeed();
    mShortTermLufs.store(mLoudness.ShortTermLufs(), std::memory_order_relaxed);
  }
  mLoudnessFeedOn = metering;
  if (!metering || channels <= 0 || nFrames <= 0)
    return;

  if (mLoudness.Process(outputs, channels, nFrames) > 0)
  {
    mShortTermLufs.store(mLoudness.ShortTermLufs(), std::memory_order_relaxed);
    mIntegratedLufs.store(mLoudness.IntegratedLufs(), std::memory_order_relaxed);
  }
  // Counts the blocks fed, whether or not the meter returned something to publish.
  mLoudnessUpdateCount.fetch_add(1, std::memory_order_relaxed);
  double sOut = 0.0;
  double outMax = 0.0;
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < nFrames; ++i)
    {
      const double x = outputs[c][i];
      sOut += x * x;
      outMax = std::max(outMax, std::fabs(x));
    }
  if (!(plan.processing && plan.limiterStage))
    outPeak = std::max(outPeak, ToFloatClamped(outMax));
  // Divided by the channels but counted in frames, so sum / count is the mean square per channel:
  // 256 stereo frames at 0.5 give 128 / 2 = 64, and 64 / 256 = 0.25, an RMS of 0.5.
  AtomicAdd(mMeterTaps.outSumSq, sOut / channels);
  mMeterTaps.outCount.fetch_add(nFrames, std::memory_order_relaxed);
  AtomicRaise(mMeterTaps.inPeak, readings.inPeak);
  AtomicAdd(mMeterTaps.inSumSq, readings.inSumSq / channels);
  mMeterTaps.inCount.fetch_add(nFrames, std::memory_order_relaxed);
  for (int b = 0; b < 3; ++b)
    AtomicRaise(mMeterTaps.glueGr[b], readings.glueReductionDb[b]);
  AtomicRaise(mMeterTaps.limiterGr, limiterGr);
  AtomicRaise(mMeterTaps.outPeak, outPeak);
}

void AudioChain::ProcessSubBlock(double* ch[2], int frames, const BlockPlan& plan, BlockReadings& readings)
{
  // Comes first because the later steps overwrite ch in place, and the dry signal has to be the
  // input before any gain.
  DelayDry(ch, frames, plan);
  const int channels = plan.channels;
  if (!plan.processing)
  {
    for (int c = 0; c < channels; ++c)
      std::copy(mDelayedDry[c], mDelayedDry[c] + frames, ch[c]);
    return;
  }

  const bool inBad = ApplyInputGain(ch, frames, plan, readings);
  // An absurd input would be compressed out of sight by the glue stage while its
  // detectors hold the overload for seconds: the guard takes it as a bad sample.
  if (mOutputGuard.enabled && inBad)
    readings.bad = true;

  // Stages that pass every sample through (the EQ with no band running before or
  // after, the glue stage idle before and after) leave the checked input as it was.
  const bool eqRan = mEq.AnyBandActive();
  // Asked before the stage runs and again after, since its state can change within the sub-block.
  const bool glueRan = !mGlue.Idle();
  mEq.Process(ch, frames);
  mGlue.Process(ch, frames);
  const bool touched = eqRan || glueRan || mEq.AnyBandActive() || !mGlue.Idle();

  for (int b = 0; b < 3; ++b)
    readings.glueReductionDb[b] = std::max(readings.glueReductionDb[b], ToFloatClamped(mGlue.BandReductionDb(b)));

  // The input check (|x| <= 1e10) implies this one for untouched samples.
  if (mOutputGuard.enabled && !readings.bad && touched)
    readings.bad = !AllSamplesFinite(ch, channels, frames);

  ApplyLimiterStage(ch, frames, plan);
  // Level Match comes after the limiter: it restores the loudness the chain changed.
  ApplyLevelMatch(ch, frames, channels);
  MixBypass(ch, frames, channels);
}

void AudioChain::DelayDry(double* ch[2], int frames, const BlockPlan& plan)
{
  // The whole sub-block goes in before the delayed one comes out: the dry delay
  // leaves room for it (dryDelay + frames <= the ring's size).
  static_assert((kDryRingSize & (kDryRingSize - 1)) == 0);
  constexpr int kMask = kDryRingSize - 1;
  // With position 1900, 256 frames and a delay of 72, 148 frames go in at the end of the ring and
  // 108 at its start. Reading begins at 1828: 220 frames, then 36 from the start. The next
  // position is 108.
  const int firstIn = std::min(frames, kDryRingSize - mDryRingPos);
  const int from = (mDryRingPos - plan.dryDelay + kDryRingSize) & kMask;
  const int firstOut = std::min(frames, kDryRingSize - from);
  // The delayed dry signal is read only by the Bypass: passed through or crossfaded.
  const bool dryRead = !plan.processing || !mBypassFade.Settled();
  for (int c = 0; c < plan.channels; ++c)
  {
    double* ring = mDryRing[c];
    std::copy(ch[c], ch[c] + firstIn, ring + mDryRingPos);
    std::copy(ch[c] + firstIn, ch[c] + frames, ring);
    // The ring is fed even when nobody reads it, so a Bypass at any later block finds its history
    // in place.
    if (!dryRead)
      continue;
    std::copy(ring + from, ring + from + firstOut, mDelayedDry[c]);
    std::copy(ring, ring + (frames - firstOut), mDelayedDry[c] + firstOut);
  }
  mDryRingPos = (mDryRingPos + frames) & kMask;
}

bool AudioChain::ApplyInputGain(double* ch[2], int frames, const BlockPlan& plan, BlockReadings& readings)
{
  const int channels = plan.channels;
  const bool metering = plan.metering;
  bool inBad = false;
  // Only a moving ramp or the meters need this frame-by-frame path; otherwise the cheaper loop
  // below does.
  if (mGainRamp.remaining > 0 || metering)
  {
    float inPeak = readings.inPeak;
    double inSumSq = readings.inSumSq;
    for (int i = 0; i < frames; ++i)
    {
      mGainRamp.Advance();
      const double gain = mGainRamp.current;
      for (int c = 0; c < channels; ++c)
      {
        const double x = ch[c][i] * gain;
        ch[c][i] = x;
        // NaN fails the comparison and counts as bad.
        inBad |= !(std::fabs(x) <= kGuardInputLimit);
        if (metering)
        {
          inPeak = std::max(inPeak, ToFloatClamped(std::fabs(x)));
          inSumSq += x * x;
        }
      }
    }
    readings.inPeak = inPeak;
    readings.inSumSq = inSumSq;
    return inBad;
  }
  // A settled gain: the same products, a channel at a time, in vector registers
  // (the verdict as a double that a selection sets). A gain of 1 leaves every sample.
  const double gain = mGainRamp.current;
  for (int c = 0; c < channels; ++c)
  {
    double* x = ch[c];
    if (gain != 1.0)
      for (int i = 0; i < frames; ++i)
        x[i] *= gain;
    inBad |= !AllWithin(x, frames, kGuardInputLimit);
  }
  return inBad;
}

void AudioChain::ApplyLimiterStage(double* ch[2], int frames, const BlockPlan& plan)
{
  const int channels = plan.channels;
  if (!plan.limiterStage)
  {
    // Runs with the stage off as well, so that the limiter's delay goes on and the signal stays in
    // line with the dry path. No crossfade is due, hence no dry buffer.
    mLimiter.ProcessInactive(ch, ch, channels, frames, nullptr);
    return;
  }
  double* dry[2] = {mLimiterDry[0], mLimiterDry[1]};
  mLimiter.Process(ch, ch, channels, frames, dry);
  if (!mLimiterFade.Settled())
    for (int i = 0; i < frames; ++i)
    {
      // Advances once per frame, not per channel, so both channels get the same mix.
      mLimiterFade.Advance();
      for (int c = 0; c < channels; ++c)
        ch[c][i] = mLimiterFade.Mix(ch[c][i], mLimiterDry[c][i]);
    }
}

void AudioChain::ApplyLevelMatch(double* ch[2], int frames, int channels)
{
  // Settled, Advance keeps the gain: the products run a channel at a time.
  int i0 = 0;
  // If the ramp has 10 frames left in a sub-block of 256, this loop ends at 10 and the one below
  // does the other 246 with the final gain.
  for (; i0 < frames && mLevelMatchRamp.remaining > 0; ++i0)
  {
    mLevelMatchRamp.Advance();
    for (int c = 0; c < channels; ++c)
      ch[c][i0] *= mLevelMatchRamp.current;
  }
  if (const double lmGain = mLevelMatchRamp.current; i0 < frames && lmGain != 1.0)
    for (int c = 0; c < channels; ++c)
      for (int i = i0; i < frames; ++i)
        ch[c][i] *= lmGain;
}

// The dry side was delayed by the chain's latency in DelayDry, so the two signals line up in time
// and the mix doesn't comb-filter.
void AudioChain::MixBypass(double* ch[2], int frames, int channels)
{
  if (mBypassFade.Settled())
    return;
  for (int i = 0; i < frames; ++i)
  {
    mBypassFade.Advance();
    for (int c = 0; c < channels; ++c)
      ch[c][i] = mBypassFade.Mix(ch[c][i], mDelayedDry[c][i]);
  }
}
