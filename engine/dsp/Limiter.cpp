#include "engine/dsp/Limiter.h"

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
  const int head = std::min(n, static_cast<int>(Limiter::kRingSize - start));
  f(0, start, head);
  if (head < n)
    f(head, 0u, n - head);
}

} // namespace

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
  // 1.5 ms of look-ahead is 72 frames at 48000 Hz before the limits apply.
  lookahead = NearestClamped(0.0015 * fs, kMinLookahead, kMaxLookahead);

  smoothingCoef = 1.0 - std::exp(-1.0 / (0.02 * fs));
  fadeStep = static_cast<float>(1.0 / (0.0025 * fs));
  // Detection starts 0.0005 dB below the ceiling.
  detectFactor = static_cast<float>(std::pow(10.0, -2.5e-5));

  slowHold = NearestClamped(fs * slowHoldTime, 0, kCountMax);
  // The floor of 1e-6 s keeps a time of 0 from dividing by zero; the coefficient then comes out
  // close to 1.
  slowAttackCoef = static_cast<float>(1.0 - std::exp(-1.0 / (std::max(1e-6, slowAttackTime) * fs)));
  slowReleaseStep = static_cast<float>(slowReleaseRate / fs);
  peakHold = NearestClamped(fs * peakHoldTime, 0, kCountMax);
  fastHold = NearestClamped(fastHoldTime * fs, 0, kCountMax);
  fastReleaseCoef = static_cast<float>(std::exp(-1.0 / (std::max(1e-6, fastReleaseTime) * fs)));
  fastOffset = static_cast<float>(std::max(fastOffsetDb, 0.0));
  clipHeadroomGain = static_cast<float>(std::pow(10.0, std::max(clipHeadroomDb, 0.0) / 20.0));
  peakReleaseCoef = static_cast<float>(std::exp(-1.0 / (std::max(1e-6, peakReleaseTime) * fs)));
  // The ramp is at least one frame and never longer than the delay line can look ahead. At 48000
  // Hz, 0.25 ms gives 12 frames.
  rampLength = std::min(lookahead, NearestClamped(fs * rampTime, 1, kCountMax));

  kernelInUse = ResolveDspKernel(kernel);
  DesignTruePeakFilters();
  // Has to come last: Reset lays out the windows from lookahead and rampLength.
  Reset();
}

int32_t Limiter::TargetLatency() const { return (settings.hiQuality || settings.truePeak) ? lookahead : 0; }

// Drive lifts the threshold to the ceiling. For -10 and -2 dB it is +8 dB, about 2.51, so a sample
// at the threshold, 0.316, comes out at 0.794, the ceiling.
void Limiter::ApplyGainRule()
{
  driveGain = std::pow(10.f, static_cast<float>(0.05 * (smoothedCeilingDb - smoothedThresholdDb)));
  ceilingGain = std::pow(10.f, static_cast<float>(0.05 * smoothedCeilingDb));
  detectCeiling = ceilingGain * detectFactor;
}

// Jumps straight to the current settings, with no glide or fade, and drops a pending mode change.
// ClearState comes last because it reads latencyInUse and truePeakInUse.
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
  fadeGain = 1.f;
  fadeWait = 0;
  reconfigurePending = false;
  ClearState();
}

void Limiter::ClearState()
{
  nowRun = 0;
  slowStage1 = slowStage2 = 0.f;
  slowHeld = peakHeld = fastHeld = HeldReduction{};

  maxHead = maxTail = 0;
  sampleCount = 0;
  std::fill(std::begin(maxInput), std::end(maxInput), 0.f);
  maxQueueStale = false;

  std::fill(std::begin(boxRing), std::end(boxRing), 0.f);
  boxPos = 0;
  boxSum = 0.0;
  boxNonZero = 0;
  std::fill(std::begin(aheadRing), std::end(aheadRing), 0.f);
  aheadPos = 0;

  const int32_t L = latencyInUse;
  if (L == 0)
  {
    maxWindow = boxWindow = 1;
  }
  else if (truePeakInUse)
  {
    aheadDelay = std::max(0, L - rampLength - 2 * kTruePeakLag);
    maxWindow = L - aheadDelay + 1;
    boxWindow = L - aheadDelay - (2 * kTruePeakLag - 1);
  }
  else
  {
    maxWindow = boxWindow = rampLength + 1;
  }

  meterGrMax = meterOutPeak = 0.f;
  passThrough = L;
}

// Threshold and ceiling take effect through the glide, while a change of latency or detector has
// to wait for the fade in FadeStep. Values that are not finite become 0 and -2 dB, so the gain
// rule gets finite numbers.
void Limiter::ApplySettings(const LimiterSettings& s)
{
  LimiterSettings t = s;
  t.thresholdDb = std::isfinite(t.thresholdDb) ? std::clamp(t.thresholdDb, -30.f, 0.f) : 0.f;
  t.ceilingDb = std::isfinite(t.ceilingDb) ? std::clamp(t.ceilingDb, -30.f, 0.f) : -2.f;
  settings = t;
  if (TargetLatency() != latencyInUse || t.truePeak != truePeakInUse)
    reconfigurePending = true;
}

ULVANTO_FRAME_STEP float Limiter::ReductionDb(float p, float drive, float detect)
{
  const float q = p * drive;
  // Written as a negation so that NaN also gives no reduction. At p = 1, drive 2 and detect 0.5
  // the ratio is 4, a reduction of about 12 dB.
  if (!(q > detect))
    return 0.f;
  const float ratio = q / detect;
  if (!(ratio <= FLT_MAX)) // beyond float range (or NaN): keep the detectors finite
    return kMaxReductionDb;
  return 20.f * std::log10(ratio);
}

// Writes y only when it returns true; false means the hold has run out and the caller decides how
// held falls. With holdFrames 2, a peak of 6 followed by zeros gives 6 on three frames, then
// false. An equal value restarts the hold.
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

ULVANTO_FRAME_STEP float HeldReduction::Release(float x, int32_t holdFrames, float releaseCoef)
{
  float y;
  if (Hold(x, holdFrames, y))
    return y;
  held = x + (held - x) * releaseCoef;
  // Ends the exponential tail at exactly 0, which the count of non-zero values in
  // LookaheadReduction relies on.
  if (held < 1e-5f)
    held = 0.f;
  return held;
}

// Unlike Release, falls to the input in one step once the hold is over.
ULVANTO_FRAME_STEP float HeldReduction::Follow(float x, int32_t holdFrames)
{
  float y;
  if (Hold(x, holdFrames, y))
    return y;
  held = x;
  return x;
}

ULVANTO_FRAME_STEP float Limiter::SlowStep(HeldReduction& held, float& stage1, float& stage2, float now) const
{
  const float a = held.Follow(now, slowHold);

  const float knee = static_cast<float>(slowKneeDb);
  const float a2 = std::max(a - knee, 0.f);
  if (a2 > stage2)
  {
    stage1 += (a2 - stage1) * slowAttackCoef;
    stage2 += (std::max(stage1, stage2) - stage2) * slowAttackCoef;
  }
  else if (stage2 > 0.f)
  {
    stage2 -= stage2 * slowReleaseStep / (static_cast<float>(slowReleaseKnee) + stage2);
    if (std::max(1e-5f, a2) > stage2)
      stage2 = a2;
    stage1 = std::min(stage1, stage2);
  }
  return stage2;
}

ULVANTO_FRAME_STEP float Limiter::SlowDetector(float now) { return SlowStep(slowHeld, slowStage1, slowStage2, now); }

void Limiter::Process(const double* const* inputs, double* const* outputs, int channels, int frames,
                      double* const* dryOut)
{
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
    const double* in[2] = {inputs[0] + offset, inputs[chans - 1] + offset};
    double* out[2] = {outputs[0] + offset, outputs[chans - 1] + offset};
    double* dry[2] = {nullptr, nullptr};
    if (dryOut != nullptr)
    {
      dry[0] = dryOut[0] + offset;
      dry[1] = dryOut[chans - 1] + offset;
    }
    // A mode change re-lays the delay line mid-chunk: the frame loop handles it.
    if (reconfigurePending)
    {
      if (maxQueueStale)
        RebuildMaxQueue();
      Run<true>(in, out, chans, n, dryOut != nullptr ? dry : nullptr);
    }
    else
      RunChunk(k, in, out, chans, n, dryOut != nullptr ? dry : nullptr);
    offset += n;
  }
}

void Limiter::RunChunk(const LimiterKernels& k, const double* const* inputs, double* const* outputs, int chans, int n,
                       double* const* dryOut)
{
  // The delay line is written a chunk ahead of its reads (RunBlocks keeps
  // latency + n within the ring).
  static_assert(kMaxLookahead + LimiterKernels::kPad <= kRingSize);
  constexpr int kLen = kBlockChunk + LimiterKernels::kPad;
  constexpr int kHistory = kTruePeakTaps - 1;
  alignas(64) float drive[kLen], detect[kLen], ceiling[kLen], fade[kLen], pass[kLen], peak[kLen], ahead[kLen],
    now[kLen], aheadDb[kLen], reduction[kLen], gain[kLen];
  alignas(64) float x[2][kHistory + kLen];
  const float* const rows[2] = {x[0], x[1]};
  bool reuse[kBlockChunk];

  const int32_t L = latencyInUse;
  const bool truePeak = L > 0 && truePeakInUse;
  const bool hiQuality = L > 0 && !truePeakInUse;
  // Frame i goes into the delay line at first + i and leaves it from first + i - L.
  const uint32_t first = (static_cast<uint32_t>(delayPos) + 1u) & kRingMask;
  const uint32_t firstOut = (first - static_cast<uint32_t>(L)) & kRingMask;

  // Glide, fade and pass-through, frame by frame unless all three are settled.
  const bool settled = smoothedThresholdDb == static_cast<double>(settings.thresholdDb) &&
                       smoothedCeilingDb == static_cast<double>(settings.ceilingDb) && fadeWait == 0 &&
                       !(fadeGain < 1.f) && passThrough == 0;
  if (settled)
  {
    std::fill(drive, drive + n, driveGain);
    std::fill(detect, detect + n, detectCeiling);
    std::fill(ceiling, ceiling + n, ceilingGain);
    std::fill(fade, fade + n, fadeGain);
    std::fill(pass, pass + n, 0.f);
  }
  else
    for (int i = 0; i < n; ++i)
    {
      GlideStep();
      FadeStep(); // no mode change is pending: a wait or a fade in at most
      drive[i] = driveGain;
      detect[i] = detectCeiling;
      ceiling[i] = ceilingGain;
      fade[i] = fadeGain;
      pass[i] = passThrough > 0 ? 1.f : 0.f;
      if (passThrough > 0)
        --passThrough;
    }
  // The kernels read at most kPad frames past the chunk: only those are cleared.
  const int padEnd = std::min(n + LimiterKernels::kPad, kLen);
  for (int i = n; i < padEnd; ++i)
    drive[i] = detect[i] = pass[i] = peak[i] = ahead[i] = now[i] = aheadDb[i] = reduction[i] = 0.f;

  // The input into the delay line (and the true-peak rows), the sample peak of each frame.
  std::fill(peak, peak + n, 0.f);
  for (int c = 0; c < chans; ++c)
  {
    const double* in = inputs[c];
    float* ring = delay[c];
    ForRuns(first, n, [&](int i, uint32_t r, int len) { k.input(in + i, ring + r, peak + i, len); });
    if (truePeak)
    {
      std::copy(truePeakHistory[c].Window() + 1, truePeakHistory[c].Window() + kTruePeakTaps, x[c]);
      ForRuns(first, n, [&](int i, uint32_t r, int len) { std::copy(ring + r, ring + r + len, x[c] + kHistory + i); });
      std::fill(x[c] + kHistory + n, x[c] + kHistory + padEnd, 0.f);
    }
  }
  delayPos = static_cast<int32_t>((first + static_cast<uint32_t>(n) - 1u) & kRingMask);

  if (hiQuality)
  {
    // The frame that leaves rampLength frames from now came in aheadLag frames
    // ago: its reduction is already known if the drive has not moved since.
    const int32_t aheadLag = L - rampLength;
    if (settled)
    {
      // One drive for the chunk: the frames from aheadLag - nowRun on reuse.
      if (driveGain != nowDrive || detectCeiling != nowDetect)
      {
        nowRun = 0;
        nowDrive = driveGain;
        nowDetect = detectCeiling;
      }
      const int fresh = std::clamp(aheadLag - nowRun, 0, n);
      std::fill(reuse, reuse + fresh, false);
      std::fill(reuse + fresh, reuse + n, true);
      nowRun = std::min(nowRun + n, kRingSize);
    }
    else
      for (int i = 0; i < n; ++i)
      {
        if (drive[i] != nowDrive || detect[i] != nowDetect)
        {
          nowRun = 0;
          nowDrive = drive[i];
          nowDetect = detect[i];
        }
        reuse[i] = nowRun >= aheadLag;
        nowRun = std::min(nowRun + 1, kRingSize);
      }
    for (int i = 0; i < n; ++i)
      if (!reuse[i])
      {
        const uint32_t r = (first + static_cast<uint32_t>(i - aheadLag)) & kRingMask;
        float a = 0.f;
        for (int c = 0; c < chans; ++c)
          a = std::max(a, std::fabs(delay[c][r]));
        ahead[i] = a;
      }
  }
  else
    nowRun = 0;

  if (truePeak)
    k.truePeak(rows, chans, n, truePeakFilters, truePeakLast, peak);

  // The detector levels in dB (the standard library's logarithm, frame by frame).
  ReductionsDb(peak, drive, detect, now, n);
  if (hiQuality)
  {
    ForRuns(first, n, [&](int i, uint32_t r, int len) { std::copy(now + i, now + i + len, nowRing + r); });
    ForRuns((firstOut + static_cast<uint32_t>(rampLength)) & kRingMask, n,
            [&](int i, uint32_t r, int len) { std::copy(nowRing + r, nowRing + r + len, aheadDb + i); });
    for (int i = 0; i < n; ++i)
      if (!reuse[i])
        aheadDb[i] = ReductionDb(ahead[i], drive[i], detect[i]);
  }

  // The detectors, frame by frame; the look-ahead's sliding maximum over the chunk first.
  // (The detectors' state in locals for the loop, which the compiler then keeps in registers.)
  HeldReduction held = slowHeld;
  float stage1 = slowStage1, stage2 = slowStage2;
  if (L == 0)
  {
    HeldReduction fast = fastHeld;
    for (int i = 0; i < n; ++i)
      reduction[i] = ZeroLatencyStep(fast, held, stage1, stage2, now[i]);
    fastHeld = fast;
  }
  else
  {
    if (truePeak)
    {
      // The look-ahead level is the true-peak reduction aheadDelay frames back.
      for (int i = 0; i < n; ++i)
        aheadRing[(aheadPos + static_cast<uint32_t>(i)) & kRingMask] = now[i];
      for (int i = 0; i < n; ++i)
        aheadDb[i] = aheadRing[(aheadPos + static_cast<uint32_t>(i - aheadDelay)) & kRingMask];
      aheadPos += static_cast<uint32_t>(n);
    }
    float* m = ahead; // free again
    SlidingMax(aheadDb, n, m);
    HeldReduction peak = peakHeld;
    double sum = boxSum;
    int32_t nonZero = boxNonZero;
    uint32_t pos = boxPos;
    for (int i = 0; i < n; ++i)
    {
      const float avg = BoxStep(peak, sum, nonZero, pos, m[i]);
      reduction[i] = std::max(avg, SlowStep(held, stage1, stage2, now[i]));
    }
    peakHeld = peak;
    boxSum = sum;
    boxNonZero = nonZero;
    boxPos = pos;
  }
  slowHeld = held;
  slowStage1 = stage1;
  slowStage2 = stage2;

  k.gain(reduction, drive, pass, gain, n);

  // Out of the delay line, channel by channel.
  float outPeak = 0.f;
  float overshoot[kBlockChunk];
  if (L == 0)
    std::fill(overshoot, overshoot + n, 0.f);
  for (int c = 0; c < chans; ++c)
  {
    const float* ring = delay[c];
    double* out = outputs[c];
    double* dry = dryOut != nullptr ? dryOut[c] : nullptr;
    ForRuns(firstOut, n, [&](int i, uint32_t r, int len) {
      const float* xr = ring + r;
      bool beyond = false;
      const float p = k.output(xr, gain + i, fade + i, pass + i, ceiling + i, out + i,
                               dry != nullptr ? dry + i : nullptr, len, L == 0 ? clipHeadroomGain : 0.f, &beyond);
      if (!beyond)
      {
        outPeak = std::max(outPeak, p);
        return;
      }
      // The zero-latency clip: frame by frame where it acts.
      for (int j = 0; j < len; ++j)
      {
        float v = xr[j] * gain[i + j] * fade[i + j];
        if (!(pass[i + j] > 0.f))
        {
          const float limit = ceiling[i + j] * clipHeadroomGain;
          const float av = std::fabs(v);
          if (av > limit)
          {
            overshoot[i + j] = std::max(overshoot[i + j], 20.f * std::log10(av / limit));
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
    if (!(pass[i] > 0.f))
      grMax = std::max(grMax, L == 0 ? reduction[i] + overshoot[i] : reduction[i]);
  meterGrMax = grMax;
  meterOutPeak = std::max(meterOutPeak, outPeak);

  // The output's true peak, for the meter only: the running maximum does not
  // mind that it comes after the frames.
  if (meterOn && truePeakInUse)
  {
    for (int c = 0; c < chans; ++c)
    {
      std::copy(truePeakHistory[2 + c].Window() + 1, truePeakHistory[2 + c].Window() + kTruePeakTaps, x[c]);
      for (int i = 0; i < n; ++i)
        x[c][kHistory + i] = static_cast<float>(outputs[c][i]);
      std::fill(x[c] + kHistory + n, x[c] + kHistory + padEnd, 0.f);
    }
    k.truePeak(rows, chans, n, truePeakFilters, truePeakLast + 2, peak);
    float m = 0.f;
    for (int i = 0; i < n; ++i)
      m = std::max(m, std::min(peak[i], FLT_MAX));
    meterOutPeak = std::max(meterOutPeak, m);
  }

  // The histories hold the newest 32 frames in and (with true peak) out.
  for (int c = 0; c < chans; ++c)
  {
    PushHistory(truePeakHistory[c], delay[c], first, n);
    if (truePeakInUse)
    {
      if (n >= kTruePeakTaps)
      {
        float w[kTruePeakTaps];
        for (int t = 0; t < kTruePeakTaps; ++t)
          w[t] = static_cast<float>(outputs[c][n - kTruePeakTaps + t]);
        truePeakHistory[2 + c].Fill(w);
      }
      else
        for (int i = 0; i < n; ++i)
          truePeakHistory[2 + c].Push(static_cast<float>(outputs[c][i]));
    }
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
    list[count] = i;
    count += p[i] * drive[i] > detect[i] ? 1 : 0;
  }
  for (int k = 0; k < count; ++k)
  {
    const int i = list[k];
    out[i] = ratio[i] <= FLT_MAX ? 20.f * std::log10(ratio[i]) : kMaxReductionDb;
  }
}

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

void Limiter::SlidingMax(const float* values, int n, float* out)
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
    a[j] = maxInput[(start + static_cast<uint32_t>(j)) & kRingMask];
  for (int i = 0; i < n; ++i)
  {
    a[h + i] = values[i];
    maxInput[(sampleCount + static_cast<uint32_t>(i)) & kRingMask] = values[i];
  }
  int p = 1;
  for (; 2 * p <= w; p *= 2)
  {
    for (int j = 2 * p - 1; j < total; ++j)
      b[j] = std::max(a[j], a[j - p]);
    std::swap(a, b);
  }
  for (int i = 0; i < n; ++i)
    out[i] = std::max(a[h + i], a[h + i - (w - p)]);
  sampleCount += static_cast<uint32_t>(n);
  maxQueueStale = true;
}

void Limiter::ProcessInactive(const double* const* inputs, double* const* outputs, int channels, int frames,
                              double* const* dryOut)
{
  // Settled (no glide, no mode change, no fade): the delay line alone, in runs.
  const bool settled = smoothedThresholdDb == static_cast<double>(settings.thresholdDb) &&
                       smoothedCeilingDb == static_cast<double>(settings.ceilingDb) && !reconfigurePending &&
                       fadeWait == 0 && fadeGain == 1.f;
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
  nowRun = 0;
  meterOutPeak = std::max(meterOutPeak, outPeak);
}

// The one-pole would take very long to arrive, so within 0.001 dB it lands on the target. That
// ends the repeated pow calls and makes true the exact comparison by which ProcessInactive picks
// its quick path.
ULVANTO_FRAME_STEP void Limiter::GlideStep()
{
  const double thresholdTarget = settings.thresholdDb;
  const double ceilingTarget = settings.ceilingDb;
  if (smoothedThresholdDb != thresholdTarget || smoothedCeilingDb != ceilingTarget)
  {
    smoothedThresholdDb += (thresholdTarget - smoothedThresholdDb) * smoothingCoef;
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
  // Out, apply at the bottom, stay silent, fade in.
  if (reconfigurePending)
  {
    fadeGain -= fadeStep;
    if (fadeGain <= 0.f)
    {
      // The new latency moves the read position, a jump that stays silent because it happens at
      // gain 0.
      fadeGain = 0.f;
      reconfigurePending = false;
      latencyInUse = TargetLatency();
      truePeakInUse = settings.truePeak;
      ClearState();
      // Stays silent for one latency, until the frames from before the change have left the delay
      // line. At 48000 Hz a change to 72 frames takes about 120 frames out, 72 of silence and 120
      // in.
      fadeWait = latencyInUse;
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
}

ULVANTO_FRAME_STEP float Limiter::InputStep(const double* const* inputs, int i, int chans)
{
  // Moves first and then writes, so delayPos marks the newest sample and a latency of 0 reads back
  // the one just stored.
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
    aheadRing[aheadPos & kRingMask] = now;
    ahead = aheadRing[(aheadPos - static_cast<uint32_t>(aheadDelay)) & kRingMask];
    ++aheadPos;
  }

  // Sliding maximum over maxWindow frames (monotonic queue).
  maxInput[sampleCount & kRingMask] = ahead;
  PushMax(ahead, sampleCount);
  ++sampleCount;
  return HeldAverage(maxValues[maxHead & kRingMask], now);
}

ULVANTO_FRAME_STEP void Limiter::PushMax(float v, uint32_t stamp)
{
  while (maxTail != maxHead && v >= maxValues[(maxTail - 1u) & kRingMask])
    --maxTail;
  maxValues[maxTail & kRingMask] = v;
  maxStamps[maxTail & kRingMask] = stamp;
  ++maxTail;
  while (stamp - maxStamps[maxHead & kRingMask] >= static_cast<uint32_t>(maxWindow))
    ++maxHead;
}

void Limiter::RebuildMaxQueue()
{
  // The queue after the last maxWindow values is the same whatever came
  // before them; the values before a clear are 0, which no maximum notices.
  maxHead = maxTail;
  const uint32_t w = static_cast<uint32_t>(maxWindow);
  for (uint32_t stamp = sampleCount - w; stamp != sampleCount; ++stamp)
    PushMax(maxInput[stamp & kRingMask], stamp);
  maxQueueStale = false;
}

ULVANTO_FRAME_STEP float Limiter::BoxStep(HeldReduction& peak, double& sum, int32_t& nonZero, uint32_t& pos, float m)
{
  // Peak release.
  const float y = peak.Release(m, peakHold, peakReleaseCoef);

  // Moving average over boxWindow frames.
  const float old = boxRing[(pos - static_cast<uint32_t>(boxWindow)) & kRingMask];
  sum += static_cast<double>(y) - static_cast<double>(old);
  nonZero += (y != 0.f ? 1 : 0) - (old != 0.f ? 1 : 0);
  boxRing[pos & kRingMask] = y;
  ++pos;
  if (nonZero == 0)
    sum = 0.0;
  return static_cast<float>(std::max(sum / boxWindow, 0.0));
}

ULVANTO_FRAME_STEP float Limiter::HeldAverage(float m, float now)
{
  const float avg = BoxStep(peakHeld, boxSum, boxNonZero, boxPos, m);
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
    if (dryOut != nullptr)
      dryOut[c][i] = x * f.fade;
    float v = x * f.g * f.fade;
    if (!f.passThrough)
    {
      if (L == 0)
      {
        // At zero latency the gain cannot fall ahead of a peak, so the sample is clipped at the
        // ceiling plus headroom; 2 dB makes that 1.259 times the ceiling.
        const float limit = f.ceiling * clipHeadroomGain;
        const float av = std::fabs(v);
        if (av > limit)
        {
          // The clip counts as reduction as well, in dB of the louder channel, and is added to the
          // meter below.
          overshoot = std::max(overshoot, 20.f * std::log10(av / limit));
          v = std::copysign(limit, v);
        }
      }
      else
      {
        // With look-ahead the gain should already have done the work; the clamp holds the sample
        // to the ceiling for what is left, such as rounding.
        v = std::clamp(v, -f.ceiling, f.ceiling);
      }
    }
    outputs[c][i] = v;
    outPeak = std::max(outPeak, std::fabs(v));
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
    if (U > 0)
      --passThrough;

    // Read after FadeStep, which may just have changed the latency and, through ClearState, the
    // pass-through count.
    const int32_t L = latencyInUse;
    if constexpr (!kActive)
    {
      const uint32_t outIndex = OutIndex();
      float outPeak = 0.f;
      for (int c = 0; c < chans; ++c)
      {
        const float v = delay[c][outIndex] * fadeGain;
        if (dryOut != nullptr)
          dryOut[c][i] = v;
        outputs[c][i] = v;
        outPeak = std::max(outPeak, std::fabs(v));
      }
      meterOutPeak = std::max(meterOutPeak, outPeak);
      // The inactive loop ends here and leaves the detectors as they were.
      continue;
    }

    // Reduction G in dB.
    float G;
    // G goes to the detectors every frame, even while frames pass unchanged, so that the windows
    // are filled when the first new frame leaves.
    if (L == 0)
      G = ZeroLatencyReduction(ReductionDb(peak));
    else
    {
      const float p = truePeakInUse ? DetectTruePeak(truePeakHistory, chans, truePeakLast) : peak;
      G = LookaheadReduction(ReductionDb(p), truePeakInUse ? 0.f : ReductionDb(AheadLevel(chans)));
    }

    // Gain; the frames already in the delay line at a clear pass unchanged.
    const float g = U > 0 ? 1.f : std::pow(10.f, -0.05f * G) * driveGain;
    OutputStep(outputs, dryOut, i, chans, {g, G, fadeGain, ceilingGain, U > 0, OutIndex(), meterOn && truePeakInUse});
  }
}
// The template body lives in this source file, so both forms are instantiated here for callers
// elsewhere.
template void Limiter::Run<true>(const double* const*, double* const*, int, int, double* const*);
template void Limiter::Run<false>(const double* const*, double* const*, int, int, double* const*);
