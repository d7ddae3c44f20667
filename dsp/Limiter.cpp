/*
 * Limits the peaks of one or two channels: samples enter a ring delay, detectors turn their levels
 * into a reduction in dB, and the delayed samples leave scaled, held to a limit and metered. Run
 * does this frame by frame, while RunBlocks cuts the buffer into chunks that RunChunk takes
 * through arrays and kernels. Both work on the same delay line and detector state, so one can
 * continue where the other stopped. Threshold and ceiling glide to new settings, but a change of
 * latency or detection waits until a fade has reached silence. Prepare has to come before audio,
 * as it derives the coefficients and clears the state.
 */
#include "dsp/Limiter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

// The per-frame steps are called once per frame from both frame loops: inline them.
#define ULVANTO_FRAME_STEP [[gnu::always_inline]] inline

namespace {

constexpr double kDefaultRate = 48000.0;

// Nearest integer (halves away from zero) of x, limited to lo..hi; the limits
// are applied in double so that no out-of-range value is ever converted.
int32_t NearestClamped(double x, int32_t lo, int32_t hi)
{
  const double r = std::round(x);
  if (!(r >= lo)) // NaN included
    return lo;
  if (r > hi)
    return hi;
  return static_cast<int32_t>(r);
}

// Upper limit for lengths counted in frames. It is over six hours at 48 kHz and still fits int32_t
// with room to spare.
constexpr int32_t kCountMax = 1 << 30;

// A double sample as float; NaN, infinities and values beyond float range
// become 0 (tested before narrowing).
inline float SafeSample(double x) { return std::fabs(x) <= static_cast<double>(FLT_MAX) ? static_cast<float>(x) : 0.f; }

// 20 log10 of the largest float: the reduction used when a level is beyond
// float range, so that the detectors stay finite.
const float kMaxReductionDb = 20.f * std::log10(FLT_MAX);

// Calls f(i, r, len) over the runs that n frames from ring index start make,
// split where the ring wraps: frame i at ring index r, len frames.
template <class F> ULVANTO_FRAME_STEP void ForRuns(uint32_t start, int n, F&& f)
{
  // With 3 slots left before the end, 10 frames become f(0, start, 3) and f(3, 0, 7). One wrap is
  // handled, so n must not exceed the ring size.
  const int head = std::min(n, static_cast<int>(Limiter::kRingSize - start));
  f(0, start, head);
  if (head < n)
    f(head, 0u, n - head);
}

} // namespace

// Times are in seconds and levels in dB; slowReleaseRate is in dB per second. They take effect in
// Prepare, which converts them to frames and coefficients, except for the two slow knees, which
// SlowStep reads directly.
Limiter::Limiter()
    : slowHoldTime(0.003), slowAttackTime(0.007), slowKneeDb(2.0), slowReleaseRate(16.0), slowReleaseKnee(2.0),
      peakReleaseTime(0.0003), peakHoldTime(0.0), rampTime(0.00025), fastHoldTime(0.002), fastReleaseTime(0.01),
      fastOffsetDb(2.0), clipHeadroomDb(2.0)
{
}

void Limiter::Prepare(double fs)
{
  if (!(fs > 0.0) || !std::isfinite(fs))
    fs = kDefaultRate;
  sampleRate = fs;
  // At 48 kHz, 1.5 ms is 72 frames before the limits are applied.
  lookahead = NearestClamped(0.0015 * fs, kMinLookahead, kMaxLookahead);

  smoothingCoef = 1.0 - std::exp(-1.0 / (0.02 * fs));
  // A full fade lasts 2.5 ms, so the step is 1/120 at 48 kHz.
  fade.fadeStep = static_cast<float>(1.0 / (0.0025 * fs));
  // Puts the detection level 0.0005 dB under the ceiling, so a peak exactly at the ceiling already
  // counts as slightly over.
  detectFactor = static_cast<float>(std::pow(10.0, -2.5e-5));

  slowHold = NearestClamped(fs * slowHoldTime, 0, kCountMax);
  // The floor of 1e-6 s keeps a time of zero from dividing by zero; the coefficient then comes out
  // near 1, an almost immediate attack.
  slowAttackCoef = static_cast<float>(1.0 - std::exp(-1.0 / (std::max(1e-6, slowAttackTime) * fs)));
  slowReleaseStep = static_cast<float>(slowReleaseRate / fs);
  peakHold = NearestClamped(fs * peakHoldTime, 0, kCountMax);
  fastHold = NearestClamped(fastHoldTime * fs, 0, kCountMax);
  fastReleaseCoef = static_cast<float>(std::exp(-1.0 / (std::max(1e-6, fastReleaseTime) * fs)));
  fastOffset = static_cast<float>(std::max(fastOffsetDb, 0.0));
  clipHeadroomGain = static_cast<float>(std::pow(10.0, std::max(clipHeadroomDb, 0.0) / 20.0));
  peakReleaseCoef = static_cast<float>(std::exp(-1.0 / (std::max(1e-6, peakReleaseTime) * fs)));
  // At least one frame and no more than the look-ahead (12 frames at 48 kHz). The upper limit
  // keeps latency - rampLength from going negative, which AheadLevel and ChunkAheadPeaks need to
  // address a sample that has already arrived.
  rampLength = std::min(lookahead, NearestClamped(fs * rampTime, 1, kCountMax));

  kernelInUse = ResolveDspKernel(kernel);
  DesignTruePeakFilters();
  // Comes last because it sizes the detector windows from lookahead and rampLength.
  Reset();
}

// The latency the settings ask for. latencyInUse can differ from it until the fade has reached
// silence, so audio code has to use latencyInUse.
int32_t Limiter::TargetLatency() const { return (settings.hiQuality || settings.truePeak) ? lookahead : 0; }

// Recomputes the cached gains, and so has to follow each change of the smoothed values. Threshold
// -8 and ceiling -2 give a drive of +6 dB (about 1.995), which lifts a peak at the threshold
// exactly to the ceiling of 0.794.
void Limiter::ApplyGainRule()
{
  driveGain = std::pow(10.f, static_cast<float>(0.05 * (smoothedCeilingDb - smoothedThresholdDb)));
  ceilingGain = std::pow(10.f, static_cast<float>(0.05 * smoothedCeilingDb));
  detectCeiling = ceilingGain * detectFactor;
}

// Starts from silence with the current settings: threshold and ceiling jump to their targets
// without a glide, and a pending mode change is taken over at once. ClearState has to follow the
// assignments of latencyInUse and truePeakInUse, which it reads.
void Limiter::Reset()
{
  for (auto& ch : delay)
    std::fill(std::begin(ch), std::end(ch), 0.f);
  delayPos = 0;
  for (auto& h : truePeakHistory)
    h.Clear();
  std::fill(std::begin(truePeakLast), std::end(truePeakLast), 0.f);

  smoothedThresholdDb = settings.thresholdDb;
  smoothedCeilingDb = settings.ceilingDb;
  ApplyGainRule();

  latencyInUse = TargetLatency();
  truePeakInUse = settings.truePeak;
  fade.fadeGain = 1.f;
  fade.fadeWait = 0;
  fade.reconfigurePending = false;
  ClearState();
}

// Restarts the detectors and meters for the latency and mode in use but leaves the audio in the
// delay line. That is why FadeStep can call it in the middle of a stream.
void Limiter::ClearState()
{
  nowRun = 0;
  slowStage1 = slowStage2 = 0.f;
  slowHeld = peakHeld = fastHeld = HeldReduction{};

  std::fill(std::begin(aheadRing), std::end(aheadRing), 0.f);
  aheadPos = 0;

  const int32_t L = latencyInUse;
  int32_t maxWindow = 1, boxWindow = 1;
  if (L > 0 && truePeakInUse)
  {
    // When the delay is not held at 0, the maximum spans rampLength + 2 * kTruePeakLag + 1 frames
    // and the average rampLength + 1. The maximum is thus longer by 2 * kTruePeakLag, which leaves
    // room for the lag of the true-peak detector.
    aheadDelay = std::max(0, L - rampLength - 2 * kTruePeakLag);
    maxWindow = L - aheadDelay + 1;
    boxWindow = L - aheadDelay - (2 * kTruePeakLag - 1);
  }
  else if (L > 0)
  {
    // With a ramp of 12 frames both windows are 13. A peak seen 12 frames before it leaves is held
    // by the maximum for those 13 frames, so the average consists entirely of values at least that
    // high when the peak comes out.
    maxWindow = boxWindow = rampLength + 1;
  }
  slidingMax.Clear(maxWindow);
  box.Clear(boxWindow);

  meterGrMax = meterOutPeak = 0.f;
  // The L frames still in the delay line were not seen by the cleared detectors, so they leave at
  // unity gain, without drive or limiting.
  passThrough = L;
}

// Values that are not finite become 0 dB for the threshold and -2 dB for the ceiling; others are
// held to -30..0. Without this a NaN would enter the glide and stay there.
void Limiter::ApplySettings(const LimiterSettings& s)
{
  LimiterSettings t = s;
  t.thresholdDb = std::isfinite(t.thresholdDb) ? std::clamp(t.thresholdDb, -30.f, 0.f) : 0.f;
  t.ceilingDb = std::isfinite(t.ceilingDb) ? std::clamp(t.ceilingDb, -30.f, 0.f) : -2.f;
  settings = t;
  // Compared with what is in use, not with the previous settings, so repeating the same settings
  // starts no second fade. Once set, the flag stays until the fade completes, even if the settings
  // are switched back meanwhile.
  if (TargetLatency() != latencyInUse || t.truePeak != truePeakInUse)
    fade.reconfigurePending = true;
}

// Reduction in dB that brings the driven peak back to the detection level: p = 1, drive = 2 and
// detect = 1 give 6.02 dB. The negated comparison also sends a NaN to 0.
ULVANTO_FRAME_STEP float Limiter::ReductionDb(float p, float drive, float detect)
{
  const float q = p * drive;
  if (!(q > detect))
    return 0.f;
  const float ratio = q / detect;
  if (!(ratio <= FLT_MAX)) // beyond float range (or NaN): keep the detectors finite
    return kMaxReductionDb;
  return 20.f * std::log10(ratio);
}

// Returns true with y set while the held value applies, and false once the hold has run out,
// leaving the fall to the caller. With a hold of 2 frames, inputs 5, 1, 1, 1 give 5, 5, 5 and then
// false. An equal input restarts the hold.
ULVANTO_FRAME_STEP bool HeldReduction::Hold(float x, int32_t holdFrames, float& y)
{
  if (x >= held)
  {
    holdLeft = holdFrames;
    held = y = x;
    return true;
  }
  if (holdLeft > 0)
  {
    --holdLeft;
    y = held;
    return true;
  }
  return false;
}

// After the hold, falls exponentially towards x: held = 6, x = 2 and a coefficient of 0.5 give 4,
// then 3.
ULVANTO_FRAME_STEP float HeldReduction::Release(float x, int32_t holdFrames, float releaseCoef)
{
  float y;
  if (Hold(x, holdFrames, y))
    return y;
  held = x + (held - x) * releaseCoef;
  // An exponential fall does not reach zero by itself within a useful time. BoxAverage counts
  // exact zeros to clear its sum, so small remainders are cut off here.
  if (held < 1e-5f)
    held = 0.f;
  return held;
}

// After the hold, drops straight to x; SlowStep supplies the smoothing afterwards.
ULVANTO_FRAME_STEP float HeldReduction::Follow(float x, int32_t holdFrames)
{
  float y;
  if (Hold(x, holdFrames, y))
    return y;
  held = x;
  return x;
}

// The window must be at least 1. The cleared inputs stand for silence before the start, which
// RebuildQueue and OverChunk read as history until enough values have arrived.
void SlidingMaximum::Clear(int32_t window)
{
  maxWindow = window;
  maxHead = maxTail = 0;
  sampleCount = 0;
  std::fill(std::begin(maxInput), std::end(maxInput), 0.f);
  maxQueueStale = false;
}

// Keeps candidates in falling order, so the head is the maximum. An older value that is no greater
// than v cannot become the maximum again and is dropped: 5, 3, 4 leaves 5, 4.
ULVANTO_FRAME_STEP void SlidingMaximum::PushQueue(float v, uint32_t stamp)
{
  while (maxTail != maxHead && v >= maxValues[(maxTail - 1u) & kMask])
    --maxTail;
  maxValues[maxTail & kMask] = v;
  maxStamps[maxTail & kMask] = stamp;
  ++maxTail;
  // Unsigned subtraction gives the right age even after the stamps wrap. The entry just pushed has
  // age 0, so the loop stops there at the latest and the queue is not emptied.
  while (stamp - maxStamps[maxHead & kMask] >= static_cast<uint32_t>(maxWindow))
    ++maxHead;
}

ULVANTO_FRAME_STEP float SlidingMaximum::Push(float v)
{
  // The raw value is stored beside the queue because OverChunk and RebuildQueue work from the last
  // inputs, not from the candidates.
  maxInput[sampleCount & kMask] = v;
  PushQueue(v, sampleCount);
  ++sampleCount;
  return maxValues[maxHead & kMask];
}

// OverChunk records inputs without maintaining the queue, so this has to run before the next Push.
// RunBlocks does it when a chunk goes to the frame loop.
void SlidingMaximum::RebuildQueue()
{
  // The queue after the last maxWindow values is the same whatever came
  // before them; the values before a clear are 0, which no maximum notices.
  maxHead = maxTail;
  const uint32_t w = static_cast<uint32_t>(maxWindow);
  // Tested with != because the stamps may wrap: soon after a clear, sampleCount - w lies just
  // below 2^32 and counts up through 0.
  for (uint32_t stamp = sampleCount - w; stamp != sampleCount; ++stamp)
    PushQueue(maxInput[stamp & kMask], stamp);
  maxQueueStale = false;
}

// Gives the same maxima as n calls of Push, but with loops that have no data-dependent branches.
// out must not overlap values.
void SlidingMaximum::OverChunk(const float* values, int n, float* out)
{
  // The last maxWindow - 1 values before the chunk, then the chunk's; each pass
  // doubles the span a slot covers (a[j]: the maximum of the p values up to j),
  // and two overlapping spans make the window.
  const int w = maxWindow;
  const int h = w - 1;
  const int total = h + n;
  float* a = slideBuffer[0];
  float* b = slideBuffer[1];
  const uint32_t start = sampleCount - static_cast<uint32_t>(h);
  for (int j = 0; j < h; ++j)
    a[j] = maxInput[(start + static_cast<uint32_t>(j)) & kMask];
  for (int i = 0; i < n; ++i)
  {
    a[h + i] = values[i];
    maxInput[(sampleCount + static_cast<uint32_t>(i)) & kMask] = values[i];
  }
  // For a window of 5, p goes 1, 2, 4 and stops. The last step then joins the 4 values up to j
  // with the 4 up to j - 1, which together cover exactly 5.
  int p = 1;
  for (; 2 * p <= w; p *= 2)
  {
    // Slots below 2 * p - 1 have no full span behind them and are left unset. The final step reads
    // no lower than p - 1, the first slot filled by the last pass.
    for (int j = 2 * p - 1; j < total; ++j)
      b[j] = std::max(a[j], a[j - p]);
    std::swap(a, b);
  }
  for (int i = 0; i < n; ++i)
    out[i] = std::max(a[h + i], a[h + i - (w - p)]);
  sampleCount += static_cast<uint32_t>(n);
  maxQueueStale = true;
}

void BoxAverage::Clear(int32_t window)
{
  boxWindow = window;
  running = Running{};
  std::fill(std::begin(boxRing), std::end(boxRing), 0.f);
}

// Running mean: the value leaving the window is subtracted and the new one added. A jump from 0 to
// 6 dB with a window of 13 climbs by 6/13 dB per frame and reaches 6 at the 13th, so this turns
// the held maximum into a straight ramp.
ULVANTO_FRAME_STEP float BoxAverage::Step(Running& r, float y)
{
  constexpr uint32_t kMask = kLimiterRingSize - 1;
  const float old = boxRing[(r.boxPos - static_cast<uint32_t>(boxWindow)) & kMask];
  r.boxSum += static_cast<double>(y) - static_cast<double>(old);
  r.boxNonZero += (y != 0.f ? 1 : 0) - (old != 0.f ? 1 : 0);
  boxRing[r.boxPos & kMask] = y;
  ++r.boxPos;
  // Once the window holds nothing but zeros, the true sum is 0. Setting it exactly discards the
  // rounding error left by the additions and subtractions.
  if (r.boxNonZero == 0)
    r.boxSum = 0.0;
  return static_cast<float>(std::max(r.boxSum / boxWindow, 0.0));
}

// Runs the sequence fade out, switch, wait, fade in. It returns true on the frame where the gain
// reaches 0, and the caller has to switch the mode and set fadeWait then. A request during the
// wait or the fade in starts downwards from the gain reached so far.
ULVANTO_FRAME_STEP bool ModeChangeFade::Step()
{
  if (reconfigurePending)
  {
    fadeGain -= fadeStep;
    if (fadeGain <= 0.f)
    {
      fadeGain = 0.f;
      reconfigurePending = false;
      return true;
    }
  }
  else if (fadeWait > 0)
  {
    --fadeWait;
  }
  else if (fadeGain < 1.f)
  {
    fadeGain = std::min(1.f, fadeGain + fadeStep);
  }
  return false;
}

// Slow part of the reduction, passed through two smoothers in series so that it starts to rise
// gently. The state comes in by reference, which lets the chunk loop work on local copies.
ULVANTO_FRAME_STEP float Limiter::SlowStep(HeldReduction& held, float& stage1, float& stage2, float now) const
{
  const float a = held.Follow(now, slowHold);

  const float knee = static_cast<float>(slowKneeDb);
  // The first 2 dB of reduction are left to the faster detectors: a need of 5 dB makes this one
  // aim at 3.
  const float a2 = std::max(a - knee, 0.f);
  if (a2 > stage2)
  {
    stage1 += (a2 - stage1) * slowAttackCoef;
    // The max keeps stage2 from falling while the target is above it, even if stage1 is still
    // lower.
    stage2 += (std::max(stage1, stage2) - stage2) * slowAttackCoef;
  }
  else if (stage2 > 0.f)
  {
    // The fall slows as the reduction shrinks: at 14 dB it runs at 16 * 14 / 16 = 14 dB/s, at 2 dB
    // at 16 * 2 / 4 = 8 dB/s.
    stage2 -= stage2 * slowReleaseStep / (static_cast<float>(slowReleaseKnee) + stage2);
    // Stops the fall at the target, and drops to it once less than 1e-5 dB is left, which ends the
    // release at exactly 0 when the target is 0.
    if (std::max(1e-5f, a2) > stage2)
      stage2 = a2;
    // stage1 comes down with stage2, so the next attack starts from the released level and not
    // from an old, higher one.
    stage1 = std::min(stage1, stage2);
  }
  return stage2;
}

ULVANTO_FRAME_STEP float Limiter::SlowDetector(float now) { return SlowStep(slowHeld, slowStage1, slowStage2, now); }

void Limiter::Process(const double* const* inputs, double* const* outputs, int channels, int frames,
                      double* const* dryOut)
{
  // Kernels other than the two block versions take the frame loop, which applies the same stages
  // one frame at a time.
  switch (kernelInUse)
  {
  case DspKernel::kBaseline:
    RunBlocks(LimiterKernelsBaseline(), inputs, outputs, channels, frames, dryOut);
    break;
  case DspKernel::kAvx2:
    RunBlocks(LimiterKernelsAvx2(), inputs, outputs, channels, frames, dryOut);
    break;
  default:
    Run<true>(inputs, outputs, channels, frames, dryOut);
    break;
  }
}

void Limiter::RunBlocks(const LimiterKernels& k, const double* const* inputs, double* const* outputs, int channels,
                        int frames, double* const* dryOut)
{
  if (frames <= 0 || channels < 1 || inputs == nullptr || outputs == nullptr)
    return;
  const int chans = std::min(channels, 2);
  for (int offset = 0; offset < frames;)
  {
    // The delay line is written a chunk ahead of its reads: a chunk is at most
    // the ring less the latency.
    const int n = std::min({kBlockChunk, frames - offset, kRingSize - latencyInUse});
    // In mono chans - 1 is 0, so both entries point to the single channel.
    const double* in[2] = {inputs[0] + offset, inputs[chans - 1] + offset};
    double* out[2] = {outputs[0] + offset, outputs[chans - 1] + offset};
    double* dry[2] = {nullptr, nullptr};
    if (dryOut != nullptr)
    {
      dry[0] = dryOut[0] + offset;
      dry[1] = dryOut[chans - 1] + offset;
    }
    // A mode change re-lays the delay line mid-chunk: the frame loop handles it.
    if (fade.reconfigurePending)
    {
      if (slidingMax.maxQueueStale)
        slidingMax.RebuildQueue();
      Run<true>(in, out, chans, n, dryOut != nullptr ? dry : nullptr);
    }
    else
      RunChunk(k, in, out, chans, n, dryOut != nullptr ? dry : nullptr);
    offset += n;
  }
}

// The order matters. Levels need the gains of their frame, and the reductions need the levels.
// ChunkHistories comes last because the true-peak steps still need the samples from before this
// chunk.
void Limiter::RunChunk(const LimiterKernels& k, const double* const* inputs, double* const* outputs, int chans, int n,
                       double* const* dryOut)
{
  // The delay line is written a chunk ahead of its reads (RunBlocks keeps
  // latency + n within the ring).
  static_assert(kMaxLookahead + LimiterKernels::kPad <= kRingSize);
  ChunkFrames f;
  ChunkLayout c;
  c.frames = n;
  c.chans = chans;
  c.padEnd = std::min(n + LimiterKernels::kPad, ChunkFrames::kLen);
  c.latency = latencyInUse;
  c.truePeak = c.latency > 0 && truePeakInUse;
  c.hiQuality = c.latency > 0 && !truePeakInUse;
  c.firstIn = (static_cast<uint32_t>(delayPos) + 1u) & kRingMask;
  // Slot of the first frame to leave; with zero latency it is the slot being written, so the
  // output has to follow ChunkInput.
  c.firstOut = (c.firstIn - static_cast<uint32_t>(c.latency)) & kRingMask;

  const bool settled = ChunkGains(f, n);
  // The kernels read at most kPad frames past the chunk: only those are cleared.
  for (int i = n; i < c.padEnd; ++i)
    f.drive[i] = f.detect[i] = f.pass[i] = f.peak[i] = f.ahead[i] = f.now[i] = f.aheadDb[i] = f.reduction[i] = 0.f;
  ChunkInput(k, inputs, c, f);
  if (c.hiQuality)
    ChunkAheadPeaks(c, settled, f);
  else
    nowRun = 0;
  if (c.truePeak)
  {
    const float* const rows[2] = {f.x[0], f.x[1]};
    k.truePeak(rows, chans, n, truePeakFilters, truePeakLast, f.peak);
  }
  ChunkLevelsDb(c, f);
  ChunkReductions(c, f);
  k.gain(f.reduction, f.drive, f.pass, f.gain, n);
  ChunkOutput(k, outputs, dryOut, c, f);
  // The running maximum does not mind that the output's true peak comes after the frames.
  if (meterOn && truePeakInUse)
    ChunkMeterTruePeak(k, outputs, c, f);
  ChunkHistories(outputs, c);
}

// Fills the per-frame gains and returns true when they are constant over the chunk. Exact
// comparison works because GlideStep sets the smoothed values to their targets at the end of a
// glide.
bool Limiter::ChunkGains(ChunkFrames& f, int n)
{
  const bool settled = smoothedThresholdDb == static_cast<double>(settings.thresholdDb) &&
                       smoothedCeilingDb == static_cast<double>(settings.ceilingDb) && fade.AtUnity() &&
                       passThrough == 0;
  if (settled)
  {
    std::fill(f.drive, f.drive + n, driveGain);
    std::fill(f.detect, f.detect + n, detectCeiling);
    std::fill(f.ceiling, f.ceiling + n, ceilingGain);
    std::fill(f.fade, f.fade + n, fade.fadeGain);
    std::fill(f.pass, f.pass + n, 0.f);
    return true;
  }
  for (int i = 0; i < n; ++i)
  {
    GlideStep();
    FadeStep(); // no mode change is pending: a wait or a fade in at most
    f.drive[i] = driveGain;
    f.detect[i] = detectCeiling;
    f.ceiling[i] = ceilingGain;
    f.fade[i] = fade.fadeGain;
    // Marked before the count is lowered, as in Run: a count of 3 passes exactly 3 frames.
    f.pass[i] = passThrough > 0 ? 1.f : 0.f;
    if (passThrough > 0)
      --passThrough;
  }
  return false;
}

void Limiter::ChunkInput(const LimiterKernels& k, const double* const* inputs, const ChunkLayout& c, ChunkFrames& f)
{
  constexpr int kHistory = ChunkFrames::kHistory;
  const int n = c.frames;
  // Cleared once, outside the channel loop, because the channels share this one row of peaks.
  std::fill(f.peak, f.peak + n, 0.f);
  for (int ch = 0; ch < c.chans; ++ch)
  {
    const double* in = inputs[ch];
    float* ring = delay[ch];
    ForRuns(c.firstIn, n, [&](int i, uint32_t r, int len) { k.input(in + i, ring + r, f.peak + i, len); });
    if (c.truePeak)
    {
      float* row = f.x[ch];
      // Puts the kTruePeakTaps - 1 samples before the chunk in front of it, so the filter runs
      // across the boundary without a break. Window() + 1 skips the oldest sample, which is
      // already too old for the first frame.
      std::copy(truePeakHistory[ch].Window() + 1, truePeakHistory[ch].Window() + kTruePeakTaps, row);
      ForRuns(c.firstIn, n,
              [&](int i, uint32_t r, int len) { std::copy(ring + r, ring + r + len, row + kHistory + i); });
      std::fill(row + kHistory + n, row + kHistory + c.padEnd, 0.f);
    }
  }
  // Leaves delayPos on the newest frame, just as n calls of InputStep would.
  delayPos = static_cast<int32_t>((c.firstIn + static_cast<uint32_t>(n) - 1u) & kRingMask);
}

void Limiter::ChunkAheadPeaks(const ChunkLayout& c, bool settled, ChunkFrames& f)
{
  // The frame that leaves rampLength frames from now came in aheadLag frames
  // ago: its reduction is already known if the drive has not moved since.
  const int n = c.frames;
  // With a latency of 72 and a ramp of 12 this is 60: the frame examined for look-ahead arrived 60
  // frames before the current one.
  const int32_t aheadLag = c.latency - rampLength;
  if (settled)
  {
    // One drive for the chunk: the frames from aheadLag - nowRun on reuse.
    if (driveGain != nowDrive || detectCeiling != nowDetect)
    {
      nowRun = 0;
      nowDrive = driveGain;
      nowDetect = detectCeiling;
    }
    // nowRun counts the latest frames whose reduction was computed with the present drive. With a
    // lag of 60, nowRun = 20 and n = 64, the first 40 frames need a new logarithm and the other 24
    // reuse a stored one.
    const int fresh = std::clamp(aheadLag - nowRun, 0, n);
    std::fill(f.reuse, f.reuse + fresh, false);
    std::fill(f.reuse + fresh, f.reuse + n, true);
    // Limited to the ring size, as older reductions have been overwritten; this also keeps the
    // count from overflowing.
    nowRun = std::min(nowRun + n, kRingSize);
  }
  else
    for (int i = 0; i < n; ++i)
    {
      if (f.drive[i] != nowDrive || f.detect[i] != nowDetect)
      {
        nowRun = 0;
        nowDrive = f.drive[i];
        nowDetect = f.detect[i];
      }
      // Tested before the current frame is counted, so nowRun covers the frames before i, and a
      // lag of 60 needs 60 of them.
      f.reuse[i] = nowRun >= aheadLag;
      nowRun = std::min(nowRun + 1, kRingSize);
    }
  for (int i = 0; i < n; ++i)
    if (!f.reuse[i])
    {
      const uint32_t r = (c.firstIn + static_cast<uint32_t>(i - aheadLag)) & kRingMask;
      float a = 0.f;
      for (int ch = 0; ch < c.chans; ++ch)
        a = std::max(a, std::fabs(delay[ch][r]));
      f.ahead[i] = a;
    }
}

void Limiter::ChunkLevelsDb(const ChunkLayout& c, ChunkFrames& f)
{
  // The standard library's logarithm, frame by frame.
  const int n = c.frames;
  ReductionsDb(f.peak, f.drive, f.detect, f.now, n);
  if (!c.hiQuality)
    return;
  // nowRing shares the delay line's indices, so a reduction lies in the slot of its sample. The
  // whole chunk is stored before anything is read back, because a lag shorter than the chunk
  // refers to frames of the chunk itself.
  ForRuns(c.firstIn, n, [&](int i, uint32_t r, int len) { std::copy(f.now + i, f.now + i + len, nowRing + r); });
  ForRuns((c.firstOut + static_cast<uint32_t>(rampLength)) & kRingMask, n,
          [&](int i, uint32_t r, int len) { std::copy(nowRing + r, nowRing + r + len, f.aheadDb + i); });
  for (int i = 0; i < n; ++i)
    if (!f.reuse[i])
      f.aheadDb[i] = ReductionDb(f.ahead[i], f.drive[i], f.detect[i]);
}

void Limiter::ChunkReductions(const ChunkLayout& c, ChunkFrames& f)
{
  // The look-ahead's sliding maximum over the chunk first. (The detectors' state
  // in locals for the loop, which the compiler then keeps in registers.)
  const int n = c.frames;
  HeldReduction held = slowHeld;
  float stage1 = slowStage1, stage2 = slowStage2;
  if (c.latency == 0)
  {
    HeldReduction fast = fastHeld;
    for (int i = 0; i < n; ++i)
      f.reduction[i] = ZeroLatencyStep(fast, held, stage1, stage2, f.now[i]);
    fastHeld = fast;
  }
  else
  {
    if (c.truePeak)
    {
      // The look-ahead level is the true-peak reduction aheadDelay frames back.
      for (int i = 0; i < n; ++i)
        aheadRing[(aheadPos + static_cast<uint32_t>(i)) & kRingMask] = f.now[i];
      // The chunk is written in full before this reads it, which covers an aheadDelay shorter than
      // the chunk. Nothing needed is overwritten: aheadDelay is below the latency, and RunBlocks
      // keeps latency plus chunk within the ring.
      for (int i = 0; i < n; ++i)
        f.aheadDb[i] = aheadRing[(aheadPos + static_cast<uint32_t>(i - aheadDelay)) & kRingMask];
      aheadPos += static_cast<uint32_t>(n);
    }
    float* m = f.ahead; // free again
    slidingMax.OverChunk(f.aheadDb, n, m);
    HeldReduction peak = peakHeld;
    BoxAverage::Running running = box.running;
    for (int i = 0; i < n; ++i)
    {
      const float avg = BoxStep(peak, running, m[i]);
      // The larger of the two applies: the averaged look-ahead catches peaks, and the slow
      // detector carries longer loudness. Here the slow one is fed the undelayed level.
      f.reduction[i] = std::max(avg, SlowStep(held, stage1, stage2, f.now[i]));
    }
    peakHeld = peak;
    box.running = running;
  }
  slowHeld = held;
  slowStage1 = stage1;
  slowStage2 = stage2;
}

void Limiter::ChunkOutput(const LimiterKernels& k, double* const* outputs, double* const* dryOut, const ChunkLayout& c,
                          ChunkFrames& f)
{
  const int n = c.frames;
  const bool zeroLatency = c.latency == 0;
  float outPeak = 0.f;
  if (zeroLatency)
    std::fill(f.overshoot, f.overshoot + n, 0.f);
  for (int ch = 0; ch < c.chans; ++ch)
  {
    const float* ring = delay[ch];
    double* out = outputs[ch];
    double* dry = dryOut != nullptr ? dryOut[ch] : nullptr;
    ForRuns(c.firstOut, n, [&](int i, uint32_t r, int len) {
      const float* xr = ring + r;
      bool beyond = false;
      const float p = k.output(xr, f.gain + i, f.fade + i, f.pass + i, f.ceiling + i, out + i,
                               dry != nullptr ? dry + i : nullptr, len, zeroLatency ? clipHeadroomGain : 0.f, &beyond);
      // Without clipping in this run the kernel's output stands, and the return leaves just this
      // run's callback. Otherwise the run is computed again from the delay line, replacing what
      // the kernel wrote.
      if (!beyond)
      {
        outPeak = std::max(outPeak, p);
        return;
      }
      // The zero-latency clip: frame by frame where it acts.
      for (int j = 0; j < len; ++j)
      {
        float v = xr[j] * f.gain[i + j] * f.fade[i + j];
        if (!(f.pass[i + j] > 0.f))
        {
          // The clip lies above the ceiling by clipHeadroomDb: a ceiling of -2 dB and 2 dB of
          // headroom give 0.794 * 1.259, about 1.0.
          const float limit = f.ceiling[i + j] * clipHeadroomGain;
          const float av = std::fabs(v);
          if (av > limit)
          {
            // Keeps the larger overshoot of the channels. It is added to the reduction below, so
            // the meter shows what the clip removed as well.
            f.overshoot[i + j] = std::max(f.overshoot[i + j], 20.f * std::log10(av / limit));
            v = std::copysign(limit, v);
          }
        }
        out[i + j] = v;
        outPeak = std::max(outPeak, std::fabs(v));
      }
    });
  }
  float grMax = meterGrMax;
  for (int i = 0; i < n; ++i)
    if (!(f.pass[i] > 0.f))
      grMax = std::max(grMax, zeroLatency ? f.reduction[i] + f.overshoot[i] : f.reduction[i]);
  meterGrMax = grMax;
  meterOutPeak = std::max(meterOutPeak, outPeak);
}

// Measures the finished output with the same filters as the detector. Entries 2 and 3 of the
// histories and of truePeakLast belong to the output, so the detection on the input is not
// disturbed. The rows of f.x can be overwritten because the input's true peak has already been
// taken.
void Limiter::ChunkMeterTruePeak(const LimiterKernels& k, const double* const* outputs, const ChunkLayout& c,
                                 ChunkFrames& f)
{
  constexpr int kHistory = ChunkFrames::kHistory;
  const int n = c.frames;
  for (int ch = 0; ch < c.chans; ++ch)
  {
    float* row = f.x[ch];
    std::copy(truePeakHistory[2 + ch].Window() + 1, truePeakHistory[2 + ch].Window() + kTruePeakTaps, row);
    for (int i = 0; i < n; ++i)
      row[kHistory + i] = static_cast<float>(outputs[ch][i]);
    std::fill(row + kHistory + n, row + kHistory + c.padEnd, 0.f);
  }
  const float* const rows[2] = {f.x[0], f.x[1]};
  k.truePeak(rows, c.chans, n, truePeakFilters, truePeakLast + 2, f.peak);
  float m = 0.f;
  // Caps an infinite result at FLT_MAX so that the held meter value stays finite.
  for (int i = 0; i < n; ++i)
    m = std::max(m, std::min(f.peak[i], FLT_MAX));
  meterOutPeak = std::max(meterOutPeak, m);
}

// Leaves the histories as the frame loop would, so either path can go on from here. The input
// history is maintained in every mode, which gives a later switch to true peak real samples to
// start from.
void Limiter::ChunkHistories(const double* const* outputs, const ChunkLayout& c)
{
  const int n = c.frames;
  for (int ch = 0; ch < c.chans; ++ch)
  {
    PushHistory(truePeakHistory[ch], delay[ch], c.firstIn, n);
    if (!truePeakInUse)
      continue;
    // A chunk of at least kTruePeakTaps frames replaces the whole window, so the last ones are
    // written in one go; shorter chunks are pushed frame by frame.
    if (n >= kTruePeakTaps)
    {
      float w[kTruePeakTaps];
      for (int t = 0; t < kTruePeakTaps; ++t)
        w[t] = static_cast<float>(outputs[ch][n - kTruePeakTaps + t]);
      truePeakHistory[2 + ch].Fill(w);
    }
    else
      for (int i = 0; i < n; ++i)
        truePeakHistory[2 + ch].Push(static_cast<float>(outputs[ch][i]));
  }
}

void Limiter::ReductionsDb(const float* p, const float* drive, const float* detect, float* out, int n)
{
  // ReductionDb over the chunk: the ratios over arrays, the logarithms only for
  // the frames above the detection ceiling, listed first (no branch on the levels).
  float ratio[kBlockChunk];
  int list[kBlockChunk];
  int count = 0;
  for (int i = 0; i < n; ++i)
  {
    ratio[i] = p[i] * drive[i] / detect[i];
    out[i] = 0.f;
  }
  for (int i = 0; i < n; ++i)
  {
    // The index is written each time, but the count moves on only above the detection level, so
    // the next frame overwrites a rejected one. Frames 1 and 3 over the level leave the list 1, 3.
    list[count] = i;
    count += p[i] * drive[i] > detect[i] ? 1 : 0;
  }
  for (int k = 0; k < count; ++k)
  {
    const int i = list[k];
    out[i] = ratio[i] <= FLT_MAX ? 20.f * std::log10(ratio[i]) : kMaxReductionDb;
  }
}

// Takes n samples from the ring, beginning at start, as n pushes would. From kTruePeakTaps samples
// on, just the newest matter and earlier ones are skipped.
void Limiter::PushHistory(TruePeakHistory& h, const float* ring, uint32_t start, int n)
{
  if (n < kTruePeakTaps)
  {
    for (int i = 0; i < n; ++i)
      h.Push(ring[(start + static_cast<uint32_t>(i)) & kRingMask]);
    return;
  }
  float w[kTruePeakTaps];
  ForRuns((start + static_cast<uint32_t>(n - kTruePeakTaps)) & kRingMask, kTruePeakTaps,
          [&](int i, uint32_t r, int len) { std::copy(ring + r, ring + r + len, w + i); });
  h.Fill(w);
}

// Passes the input through with the latency in use but no drive or limiting, and keeps the delay
// line and the input history current, so that Process can take over without a gap. A glide or mode
// change still has to advance frame by frame, hence the fallback to Run<false>.
void Limiter::ProcessInactive(const double* const* inputs, double* const* outputs, int channels, int frames,
                              double* const* dryOut)
{
  // Settled (no glide, no mode change, no fade): the delay line alone, in runs.
  const bool settled = smoothedThresholdDb == static_cast<double>(settings.thresholdDb) &&
                       smoothedCeilingDb == static_cast<double>(settings.ceilingDb) && !fade.reconfigurePending &&
                       fade.fadeWait == 0 && fade.fadeGain == 1.f;
  if (kernelInUse == DspKernel::kReference || !settled || frames <= 0 || channels < 1 || inputs == nullptr ||
      outputs == nullptr)
  {
    Run<false>(inputs, outputs, channels, frames, dryOut);
    return;
  }
  const int chans = std::min(channels, 2);
  const uint32_t L = static_cast<uint32_t>(latencyInUse);
  // With AVX2 through the kernels (unity gain and fade, every frame passed
  // through: the output kernel copies); the baseline's own loops are faster here.
  const bool wide = kernelInUse == DspKernel::kAvx2;
  const LimiterKernels& k = LimiterKernelsAvx2();
  alignas(64) float ones[kBlockChunk], unused[kBlockChunk];
  if (wide)
    std::fill(std::begin(ones), std::end(ones), 1.f);
  float outPeak = 0.f;
  for (int c = 0; c < chans; ++c)
  {
    float* ring = delay[c];
    // Each channel walks the ring from the same start, so the shared delayPos moves on only after
    // the channel loop.
    uint32_t pos = static_cast<uint32_t>(delayPos);
    for (int i = 0; i < frames;)
    {
      // Frames up to the ring's end, and never past the frames still to be read.
      const uint32_t start = (pos + 1u) & kRingMask;
      // Nor past the end for the frames read.
      const uint32_t read = (start - L) & kRingMask;
      const int run = std::min({frames - i, static_cast<int>(kRingSize - start), static_cast<int>(kRingSize - L),
                                static_cast<int>(kRingSize - read), kBlockChunk});
      float* w = ring + start;
      const float* r = ring + read;
      const double* in = inputs[c] + i;
      double* out = outputs[c] + i;
      if (wide)
      {
        std::fill(unused, unused + run, 0.f);
        // Writes before it reads: with zero latency the frames read are those just stored.
        k.input(in, w, unused, run);
        bool beyond = false;
        const float p =
          k.output(r, ones, ones, ones, ones, out, dryOut != nullptr ? dryOut[c] + i : nullptr, run, 0.f, &beyond);
        outPeak = std::max(outPeak, p);
      }
      else
      {
        for (int j = 0; j < run; ++j)
          w[j] = SafeSample(in[j]);
        for (int j = 0; j < run; ++j)
          out[j] = r[j];
        if (dryOut != nullptr)
          for (int j = 0; j < run; ++j)
            dryOut[c][i + j] = r[j];
        for (int j = 0; j < run; ++j)
          outPeak = std::max(outPeak, std::fabs(r[j]));
      }
      pos = (pos + static_cast<uint32_t>(run)) & kRingMask;
      i += run;
    }
    // The history holds the newest 32 frames, whatever came before.
    PushHistory(truePeakHistory[c], ring, (static_cast<uint32_t>(delayPos) + 1u) & kRingMask, frames);
  }
  delayPos = static_cast<int32_t>((static_cast<uint32_t>(delayPos) + static_cast<uint32_t>(frames)) & kRingMask);
  passThrough = std::max(0, passThrough - frames);
  // These frames left no reductions in nowRing, so ChunkAheadPeaks must not reuse what it holds.
  nowRun = 0;
  meterOutPeak = std::max(meterOutPeak, outPeak);
}

// Moves threshold and ceiling one frame towards their targets, about 0.1 % of the distance at 48
// kHz.
ULVANTO_FRAME_STEP void Limiter::GlideStep()
{
  const double thresholdTarget = settings.thresholdDb;
  const double ceilingTarget = settings.ceilingDb;
  if (smoothedThresholdDb != thresholdTarget || smoothedCeilingDb != ceilingTarget)
  {
    smoothedThresholdDb += (thresholdTarget - smoothedThresholdDb) * smoothingCoef;
    // An exponential approach would take long to become exact. Settling within 0.001 dB ends the
    // calls of ApplyGainRule, with their two powers, and lets the settled paths start.
    if (std::fabs(thresholdTarget - smoothedThresholdDb) < 0.001)
      smoothedThresholdDb = thresholdTarget;
    smoothedCeilingDb += (ceilingTarget - smoothedCeilingDb) * smoothingCoef;
    if (std::fabs(ceilingTarget - smoothedCeilingDb) < 0.001)
      smoothedCeilingDb = ceilingTarget;
    ApplyGainRule();
  }
}

ULVANTO_FRAME_STEP void Limiter::FadeStep()
{
  if (fade.Step())
  {
    // The new latency and mode have to be in place before ClearState, which sizes the windows from
    // them. The step happens at a fade gain of 0, so the jump in delay is not heard.
    latencyInUse = TargetLatency();
    truePeakInUse = settings.truePeak;
    ClearState();
    // Keeps the output silent until the frames stored before the switch, which would leave without
    // limiting, have passed.
    fade.fadeWait = latencyInUse;
  }
}

ULVANTO_FRAME_STEP float Limiter::InputStep(const double* const* inputs, int i, int chans)
{
  // Advances before writing, so delayPos names the newest frame; OutIndex and AheadLevel count
  // back from there.
  delayPos = static_cast<int32_t>((static_cast<uint32_t>(delayPos) + 1u) & kRingMask);
  float peak = 0.f;
  for (int c = 0; c < chans; ++c)
  {
    const float x = SafeSample(inputs[c][i]);
    delay[c][delayPos] = x;
    truePeakHistory[c].Push(x);
    peak = std::max(peak, std::fabs(x));
  }
  return peak;
}

// With a latency of 72 and a ramp of 12 it reads the sample 60 frames behind the newest. A latency
// of 0 would point past the newest sample, so this is for the look-ahead path alone.
ULVANTO_FRAME_STEP float Limiter::AheadLevel(int chans) const
{
  // The sample that leaves the delay line rampLength frames from now.
  const uint32_t k =
    (static_cast<uint32_t>(delayPos) - static_cast<uint32_t>(latencyInUse) + static_cast<uint32_t>(rampLength)) &
    kRingMask;
  float a = 0.f;
  for (int c = 0; c < chans; ++c)
    a = std::max(a, std::fabs(delay[c][k]));
  return a;
}

ULVANTO_FRAME_STEP float Limiter::ZeroLatencyStep(HeldReduction& fast, HeldReduction& held, float& stage1,
                                                  float& stage2, float now) const
{
  // The first fastOffset dB are left unreduced: a need of 5 dB gives 3 dB at once. The peak then
  // stands 2 dB above the ceiling, which is where the clip acts with the default headroom.
  const float t = fast.Release(std::max(now - fastOffset, 0.f), fastHold, fastReleaseCoef);
  const float slow = SlowStep(held, stage1, stage2, now);
  return std::max(t, slow);
}

ULVANTO_FRAME_STEP float Limiter::ZeroLatencyReduction(float now)
{
  return ZeroLatencyStep(fastHeld, slowHeld, slowStage1, slowStage2, now);
}

ULVANTO_FRAME_STEP float Limiter::LookaheadReduction(float now, float aheadDb)
{
  float ahead = aheadDb;
  if (truePeakInUse)
  {
    // With true peak the level passed in as aheadDb is not used; the reduction measured aheadDelay
    // frames ago takes its place. Storing comes before reading, so a delay of 0 returns the
    // current value.
    aheadRing[aheadPos & kRingMask] = now;
    ahead = aheadRing[(aheadPos - static_cast<uint32_t>(aheadDelay)) & kRingMask];
    ++aheadPos;
  }

  return HeldAverage(slidingMax.Push(ahead), now);
}

ULVANTO_FRAME_STEP float Limiter::BoxStep(HeldReduction& peak, BoxAverage::Running& running, float m)
{
  return box.Step(running, peak.Release(m, peakHold, peakReleaseCoef));
}

// Both detectors have to advance on each frame, whichever turns out larger, or their holds and
// averages would lose time.
ULVANTO_FRAME_STEP float Limiter::HeldAverage(float m, float now)
{
  const float avg = BoxStep(peakHeld, box.running, m);
  const float slow = SlowDetector(now);
  return std::max(avg, slow);
}

ULVANTO_FRAME_STEP uint32_t Limiter::OutIndex() const
{
  return (static_cast<uint32_t>(delayPos) - static_cast<uint32_t>(latencyInUse)) & kRingMask;
}

ULVANTO_FRAME_STEP void Limiter::OutputStep(double* const* outputs, double* const* dryOut, int i, int chans,
                                            const FrameGains& f)
{
  const int32_t L = latencyInUse;
  const uint32_t outIndex = f.outIndex;
  float overshoot = 0.f;
  float outPeak = 0.f;
  for (int c = 0; c < chans; ++c)
  {
    const float x = delay[c][outIndex];
    // The dry output gets the same delay and fade as the wet one but no gain, so the two stay
    // aligned in time.
    if (dryOut != nullptr)
      dryOut[c][i] = x * f.fade;
    float v = x * f.g * f.fade;
    if (!f.passThrough)
    {
      if (L == 0)
      {
        const float limit = f.ceiling * clipHeadroomGain;
        const float av = std::fabs(v);
        if (av > limit)
        {
          overshoot = std::max(overshoot, 20.f * std::log10(av / limit));
          v = std::copysign(limit, v);
        }
      }
      else
      {
        // Catches what the ramp leaves over the ceiling, such as rounding or a ceiling that is
        // still gliding. Unlike the zero-latency clip, it has no headroom and is not added to the
        // meter.
        v = std::clamp(v, -f.ceiling, f.ceiling);
      }
    }
    outputs[c][i] = v;
    outPeak = std::max(outPeak, std::fabs(v));
    // Stored after the limit, so the metered true peak is that of the signal actually sent out.
    if (truePeakInUse)
      truePeakHistory[2 + c].Push(v);
  }

  // Meters.
  if (!f.passThrough)
    meterGrMax = std::max(meterGrMax, f.reductionDb + overshoot);
  if (f.meterTruePeak)
    outPeak = std::max(outPeak, std::min(DetectTruePeak(truePeakHistory + 2, chans, truePeakLast + 2), FLT_MAX));
  meterOutPeak = std::max(meterOutPeak, outPeak);
}

// Frame-by-frame path. Run<false> glides, fades and delays but leaves the detectors untouched;
// Run<true> adds them. The glide and fade come before the input, so a mode change already applies
// to the frame on which it falls.
template <bool kActive>
void Limiter::Run(const double* const* inputs, double* const* outputs, int channels, int frames, double* const* dryOut)
{
  if (frames <= 0 || channels < 1 || inputs == nullptr || outputs == nullptr)
    return;
  const int chans = std::min(channels, 2);
  nowRun = 0; // this loop keeps no reductions for the block path

  for (int i = 0; i < frames; ++i)
  {
    GlideStep();
    FadeStep();
    const float peak = InputStep(inputs, i, chans);

    // Pass-through count.
    const int32_t U = passThrough;
    // U keeps the count from before this step, so a count of L passes exactly L frames. It is read
    // after FadeStep, which may have restarted it.
    if (U > 0)
      --passThrough;

    const int32_t L = latencyInUse;
    if constexpr (!kActive)
    {
      const uint32_t outIndex = OutIndex();
      float outPeak = 0.f;
      for (int c = 0; c < chans; ++c)
      {
        const float v = delay[c][outIndex] * fade.fadeGain;
        if (dryOut != nullptr)
          dryOut[c][i] = v;
        outputs[c][i] = v;
        outPeak = std::max(outPeak, std::fabs(v));
      }
      meterOutPeak = std::max(meterOutPeak, outPeak);
      continue;
    }

    // Reduction G in dB.
    float G;
    if (L == 0)
      G = ZeroLatencyReduction(ReductionDb(peak));
    else
    {
      const float p = truePeakInUse ? DetectTruePeak(truePeakHistory, chans, truePeakLast) : peak;
      G = LookaheadReduction(ReductionDb(p), truePeakInUse ? 0.f : ReductionDb(AheadLevel(chans)));
    }

    // Gain; the frames already in the delay line at a clear pass unchanged.
    const float g = U > 0 ? 1.f : std::pow(10.f, -0.05f * G) * driveGain;
    OutputStep(outputs, dryOut, i, chans,
               {g, G, fade.fadeGain, ceilingGain, U > 0, OutIndex(), meterOn && truePeakInUse});
  }
}
// Both versions are instantiated explicitly, as the template body is defined here and not in the
// header.
template void Limiter::Run<true>(const double* const*, double* const*, int, int, double* const*);
template void Limiter::Run<false>(const double* const*, double* const*, int, int, double* const*);
