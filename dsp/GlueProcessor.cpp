/*
 * Splits the signal into three bands, compresses and saturates each, scales its side signal and
 * fades the sum against the dry input. Prepare sets the rate-dependent values and ends in Reset,
 * which starts at the target amount without a glide. Process cleans the target, handles the idle
 * state and hands the block to one kernel or to the per-sample ProcessReference. All paths work on
 * the same member state, and crossoverLanesFor must be cleared wherever the crossover sections
 * change.
 */
#include "dsp/GlueProcessor.h"

#include "dsp/BiquadDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kButterworthQ = 0.70710678118654752440;
constexpr double kDbToLn = 0.11512925464970228420; // ln(10) / 20
constexpr double kIdleAmount = 0.05;
constexpr double kLnToDb = 8.68588963806503655302; // 20 / ln(10)
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One-pole step per sample: 10 ms at 48000 Hz gives 1 - exp(-1/480), about 0.0021. A time of 0 or
// less gives 1, so the smoothed value lands on its input at once.
double TimeCoef(double ms, double fs) { return ms > 0.0 ? 1.0 - std::exp(-1.0 / (ms * 0.001 * fs)) : 1.0; }

// Input level at which x - a x^3 + c5 x^5 stops rising.
double TurningPoint(double a, double c5)
{
  if (a <= 0.0)
    return 1e9;
  // Handled apart because the general formula below divides by c5.
  if (c5 == 0.0)
    return 1.0 / std::sqrt(3.0 * a);
  // The slope 1 - 3a x^2 + 5 c5 x^4 is a quadratic in x^2, and its smaller root is the first peak.
  // With a = 1 and c5 = 0.25, d is 4 and the result sqrt(0.4), about 0.63. A negative d means no
  // real root, and 1e9 then acts as no clamp.
  const double d = 9.0 * a * a - 20.0 * c5;
  if (d < 0.0)
    return 1e9;
  return std::sqrt((3.0 * a - std::sqrt(d)) / (10.0 * c5));
}
} // namespace

std::array<double, 3> ThreeWayCrossover::Split(double x)
{
  BiquadSection* s = sections;
  // Mid and high together sum to an all-pass at the high crossover; section 8 gives the low band
  // the same phase turn, so the three bands add up flat.
  const double low = s[8].Process(s[1].Process(s[0].Process(x)));
  const double h = s[3].Process(s[2].Process(x));
  const double mid = s[5].Process(s[4].Process(h));
  const double high = s[7].Process(s[6].Process(h));
  return {low, mid, high};
}

void ThreeWayCrossover::ClearState()
{
  for (auto& s : sections)
    s.ClearState();
}

void GlueProcessor::Prepare(double newSampleRate, int channelCount)
{
  sampleRate = (newSampleRate > 0.0 && std::isfinite(newSampleRate)) ? newSampleRate : 48000.0;
  channels = channelCount < 1 ? 1 : (channelCount > 2 ? 2 : channelCount);
  // Time constants of 20 ms and 5 ms, then a linear fade of 10 ms: 480 steps at 48000 Hz.
  amountSmoothing = 1.0 - std::exp(-1.0 / (sampleRate * 0.02));
  bandSmoothing = 1.0 - std::exp(-1.0 / (sampleRate * 0.005));
  wetStep = 1.0 / (sampleRate * 0.01);
  kernelInUse = ResolveDspKernel(kernel, DspKernel::kAvx512);
  UpdateCoefficients();
  Reset();
}

void GlueProcessor::UpdateCoefficients()
{
  // NaN equals nothing, so the next UpdateBandSettings cannot return early.
  settingsAmount = kNaN;       // the tuning may have changed
  crossoverLanesFor = nullptr; // and the crossover with it

  const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
  const BiquadCoefficients lpLow = DesignLowPass(tuning.crossoverLowHz, kButterworthQ, fs);
  const BiquadCoefficients hpLow = DesignHighPass(tuning.crossoverLowHz, kButterworthQ, fs);
  const BiquadCoefficients lpHigh = DesignLowPass(tuning.crossoverHighHz, kButterworthQ, fs);
  const BiquadCoefficients hpHigh = DesignHighPass(tuning.crossoverHighHz, kButterworthQ, fs);
  const BiquadCoefficients apHigh = DesignAllPass(tuning.crossoverHighHz, kButterworthQ, fs);
  for (auto& x : crossover)
  {
    x.sections[0].SetCoefficients(lpLow);
    x.sections[1].SetCoefficients(lpLow);
    x.sections[2].SetCoefficients(hpLow);
    x.sections[3].SetCoefficients(hpLow);
    x.sections[4].SetCoefficients(lpHigh);
    x.sections[5].SetCoefficients(lpHigh);
    x.sections[6].SetCoefficients(hpHigh);
    x.sections[7].SetCoefficients(hpHigh);
    x.sections[8].SetCoefficients(apHigh);
    // A call between blocks restarts the filters from silence, while detector levels and gain
    // reduction carry on.
    x.ClearState();
  }
  for (int b = 0; b < kGlueBands; ++b)
  {
    const GlueBandTuning& t = tuning.band[b];
    GlueBandConfig& c = config[b];
    c.useRms = t.rmsMs > 0.0;
    c.rmsCoef = TimeCoef(t.rmsMs, fs);
    c.useRiseFall = t.riseMs > 0.0;
    c.riseCoef = TimeCoef(t.riseMs, fs);
    c.fallCoef = TimeCoef(t.fallMs, fs);
    c.usePeak = t.peakDecayDbPerSec > 0.0;
    // Factor per sample: 48 dB/s at 48000 Hz is 0.001 dB each sample.
    c.peakDecay = std::pow(10.0, -t.peakDecayDbPerSec / 20.0 / fs);
    c.attackCoef = TimeCoef(t.attackMs, fs);
    c.releaseCoef = TimeCoef(t.releaseMs, fs);
    c.useSideChain = t.sideChainGainDb != 0.0 && t.sideChainFreqHz > 0.0;
    sideChain[b] = BiquadSection();
    if (c.useSideChain)
      sideChain[b].SetCoefficients(DesignHighShelf(t.sideChainFreqHz, kButterworthQ, t.sideChainGainDb, fs));
    // clampMax can only lower the turning point; 0 leaves it alone.
    c.clampLevel = TurningPoint(t.satCubic, t.satQuintic);
    if (t.clampMax > 0.0)
      c.clampLevel = std::min(c.clampLevel, t.clampMax);
  }
}

void GlueProcessor::UpdateBandSettings()
{
  // The same amount and width read the same settings.
  if (amount == settingsAmount && widthActive == settingsWidth)
    return;
  settingsAmount = amount;
  settingsWidth = widthActive;
  for (int b = 0; b < kGlueBands; ++b)
  {
    GlueBand& band = bands[b];
    // Slope, threshold and knee take effect at once; the three targets below are approached sample
    // by sample through bandSmoothing.
    band.slope = GlueTableLookup(tuning.table[kGlueSlope][b], amount);
    band.thresholdDb = GlueTableLookup(tuning.table[kGlueThresholdDb][b], amount);
    band.kneeDb = GlueTableLookup(tuning.table[kGlueKneeDb][b], amount);
    band.gainTarget = std::pow(10.0, GlueTableLookup(tuning.table[kGlueBandGainDb][b], amount) / 20.0);
    band.saturationMixTarget = GlueTableLookup(tuning.table[kGlueSaturationMix][b], amount);
    band.sideTarget =
      widthActive ? std::pow(10.0, GlueTableLookup(tuning.table[kGlueSideLiftDb][b], amount) / 20.0) : 1.0;
  }
}

// The owner clamps Amount to 0..200; the stage keeps itself finite on its own:
// +inf reads as 200, -inf and NaN as 0 (the stage fades out), and a smoothed
// amount that is not finite restarts at the target.
void GlueProcessor::SanitiseAmount()
{
  // The negated test also catches NaN, which a plain "< 0" would let through.
  if (!(amountTarget >= 0.0))
    amountTarget = 0.0;
  else if (amountTarget > kGlueAmountMax)
    amountTarget = kGlueAmountMax;
  if (!std::isfinite(amount))
    amount = amountTarget;
}

void GlueProcessor::ClearFilterStates()
{
  // With the tag left set, a block kernel would carry on with the old states in its lanes.
  crossoverLanesFor = nullptr;
  for (auto& x : crossover)
    x.ClearState();
  for (auto& s : sideChain)
    s.ClearState();
}

void GlueProcessor::Reset()
{
  SanitiseAmount();
  ClearFilterStates();
  for (auto& band : bands)
  {
    band.ms = band.msSmoothed = band.peak = band.grDb = 0.0;
    band.slope = band.thresholdDb = band.kneeDb = 0.0;
    band.gain = band.gainTarget = 1.0;
    band.saturationMix = band.saturationMixTarget = 0.0;
    band.side = band.sideTarget = 1.0;
  }
  amount = amountTarget;
  tick = 0;
  settingsAmount = kNaN; // the settings were cleared above
  UpdateBandSettings();
  // Snap to the targets just read, so the first block does not glide in from neutral values.
  for (auto& band : bands)
  {
    band.gain = band.gainTarget;
    band.saturationMix = band.saturationMixTarget;
    band.side = band.sideTarget;
  }
  fresh = true;
  idle = amountTarget <= 0.0;
  wet = idle ? 0.0 : 1.0;
}

void GlueProcessor::Process(double* const* data, int frames)
{
  // Nothing to do for an empty block, nor before the first Prepare (the
  // crossover would still be made of identity sections).
  if (frames <= 0 || !(sampleRate > 0.0))
    return;
  fresh = false;
  SanitiseAmount();
  if (idle)
  {
    if (amountTarget <= 0.0)
      return;
    // States froze when the stage went idle and are stale by now. Amount and wet restart at 0, so
    // the effect fades in.
    ClearFilterStates();
    for (auto& band : bands)
      band.ms = band.msSmoothed = band.peak = band.grDb = 0.0;
    amount = 0.0;
    tick = 0;
    idle = false;
    wet = 0.0;
  }

  switch (kernelInUse)
  {
  case DspKernel::kBaseline:
    GlueKernelBaseline(*this, data, frames);
    break;
  case DspKernel::kAvx2:
    GlueKernelAvx2(*this, data, frames);
    break;
  case DspKernel::kAvx512:
    GlueKernelAvx512(*this, data, frames);
    break;
  default:
    ProcessReference(data, frames);
    break;
  }
}

void GlueProcessor::ProcessReference(double* const* data, int frames)
{
  crossoverLanesFor = nullptr; // the frames below move the crossover's states
  const bool stereo = channels == 2;
  double* left = data[0];
  double* right = stereo ? data[1] : nullptr;
  for (int n = 0; n < frames; ++n)
  {
    // The tick carries over between blocks: after a block of 20 frames, the next table read falls
    // on frame 12 of the following one.
    if (tick == 0)
      UpdateBandSettings();
    tick = (tick + 1) % kTickLength;

    amount += (amountTarget - amount) * amountSmoothing;
    // The smoothed amount only creeps towards 0, so the fade-out starts once it is below
    // kIdleAmount.
    if (amountTarget <= 0.0 && amount < kIdleAmount)
    {
      wet = std::max(0.0, wet - wetStep);
      if (wet <= 0.0)
      {
        // The remaining frames stay as they are in the buffer, which equals the output at wet 0.
        idle = true;
        return;
      }
    }
    else
    {
      wet = std::min(1.0, wet + wetStep);
    }

    const double x0 = left[n];
    const double x1 = stereo ? right[n] : x0;
    const std::array<double, 3> l = crossover[0].Split(x0);
    const std::array<double, 3> r = stereo ? crossover[1].Split(x1) : l;

    double sumL = 0.0, sumR = 0.0;
    for (int b = 0; b < kGlueBands; ++b)
    {
      GlueBand& band = bands[b];
      const GlueBandConfig& c = config[b];
      const GlueBandTuning& t = tuning.band[b];
      band.gain += (band.gainTarget - band.gain) * bandSmoothing;
      band.saturationMix += (band.saturationMixTarget - band.saturationMix) * bandSmoothing;
      band.side += (band.sideTarget - band.side) * bandSmoothing;

      const size_t i = static_cast<size_t>(b);
      // One detector on the channel mean drives both channels, so they get equal gain reduction.
      double d = (l[i] + r[i]) * 0.5;
      if (c.useSideChain)
        d = sideChain[b].Process(d);

      double level = std::fabs(d);
      if (c.useRms)
      {
        band.ms += (d * d - band.ms) * c.rmsCoef;
        double v = band.ms;
        if (c.useRiseFall)
        {
          band.msSmoothed += (band.ms - band.msSmoothed) * (band.ms > band.msSmoothed ? c.riseCoef : c.fallCoef);
          v = band.msSmoothed;
        }
        // A sine of peak 1 has a mean square of 0.5, so the factor 2 makes its level read 1.
        level = std::sqrt(2.0 * v);
      }
      if (c.usePeak)
      {
        // Rises at once, falls by the decay factor.
        band.peak = std::max(c.peakDecay * band.peak, level);
        level = band.peak;
      }

      // The 1e-30 keeps the logarithm finite on silence, at -600 dB.
      const double over = kLnToDb * std::log(level + 1e-30) - band.thresholdDb;
      const double k = band.kneeDb;
      // The quadratic meets both straight parts: with k = 6 it gives 0 at over = -3, 0.75 at 0 and
      // 3 at 3.
      double y;
      if (k <= 0.0)
        y = std::max(0.0, over);
      else if (2.0 * over < -k)
        y = 0.0;
      else if (2.0 * over > k)
        y = over;
      else
        y = (over + 0.5 * k) * (over + 0.5 * k) / (2.0 * k);
      const double target = -band.slope * y;
      // Values are negative dB, so grDb above the target means more reduction is due: attack.
      band.grDb += (target - band.grDb) * (band.grDb > target ? c.attackCoef : c.releaseCoef);

      const double g = std::exp(band.grDb * kDbToLn) * band.gain;
      const double mix = band.saturationMix;
      const double clampLevel = c.clampLevel;
      const double a = t.satCubic, c5 = t.satQuintic;
      const double yl = GlueSaturate(l[i] * g, mix, clampLevel, a, c5);
      if (stereo)
      {
        const double yr = GlueSaturate(r[i] * g, mix, clampLevel, a, c5);
        // With side at 1, m + sd and m - sd give back yl and yr.
        const double m = (yl + yr) * 0.5;
        const double sd = (yl - yr) * 0.5 * band.side;
        sumL += m + sd;
        sumR += m - sd;
      }
      else
      {
        sumL += yl;
      }
    }
    left[n] = x0 + (sumL - x0) * wet;
    if (stereo)
      right[n] = x1 + (sumR - x1) * wet;
  }
}
