/*
 * Turns three band gains into cascaded biquads and filters one or two channels in place. At every
 * 32nd sample Process moves each band's currentDb towards its target, and DesignBand looks up the
 * section settings for that gain and computes new coefficients. Between those ticks the
 * coefficients are fixed and the bands run one after another. The tick count and filter states
 * carry over from block to block, and Prepare must come first because it sets the rate and the
 * calibration set the designs use.
 */
#include "dsp/ThreeBandEq.h"

#include "dsp/BiquadDesign.h"

#include <cmath>

namespace {
constexpr double kSnapDb = 0.0001;
constexpr double kRateTie = 1e-9;

// Only the middle band has separate tables for cut and boost. The other two use one table for both
// signs, and DesignBand flips the gains for a cut.
const EqTable& TableFor(int band, double gainDb)
{
  if (band == 0)
    return kEqLowTable;
  if (band == 1)
    return gainDb < 0.0 ? kEqMidCutTable : kEqMidBoostTable;
  return kEqHighTable;
}

// A non-finite target reads as 0 dB, so it can never reach the coefficients.
double SafeTarget(double targetDb) { return std::isfinite(targetDb) ? targetDb : 0.0; }

void ClearBandState(EqBand& b)
{
  for (auto& channel : b.sections)
    for (auto& s : channel)
      s.ClearState();
}
} // namespace

BiquadCoefficients DesignEqSection(int32_t type, const EqSection& s, double fs)
{
  switch (type)
  {
  case kLowShelf:
    return DesignLowShelf(s.freqHz, s.q, s.gainDb, fs);
  case kHighShelf:
    return DesignHighShelf(s.freqHz, s.q, s.gainDb, fs);
  default:
    return DesignPeak(s.freqHz, s.q, s.gainDb, fs);
  }
}

void ThreeBandEq::Prepare(double newSampleRate, int channelCount)
{
  sampleRate = (newSampleRate > 0.0 && std::isfinite(newSampleRate)) ? newSampleRate : 48000.0;
  channels = channelCount < 1 ? 1 : (channelCount > 2 ? 2 : channelCount);
  // The share of the remaining distance covered per tick: at 48 kHz it is 1 - exp(-32 / 960),
  // about 0.033.
  smoothing = 1.0 - std::exp(-static_cast<double>(kTickLength) / (sampleRate * 0.02));
  // Nearest standard rate on a log scale. A tie keeps the lower rate; distances
  // within kRateTie count as a tie, so that a midpoint computed in floating
  // point (never exact) still goes down.
  rateIndex = 0;
  for (int i = 1; i < kNumStandardRates; ++i)
  {
    if (std::fabs(std::log(sampleRate / kStandardRates[i])) <
        std::fabs(std::log(sampleRate / kStandardRates[rateIndex])) - kRateTie)
      rateIndex = i;
  }
  // Comes last because the redesign in Reset reads sampleRate and rateIndex.
  Reset();
}

void ThreeBandEq::Reset()
{
  for (int b = 0; b < kNumBands; ++b)
  {
    EqBand& band = bands[b];
    band.targetDb = SafeTarget(band.targetDb);
    band.currentDb = band.targetDb;
    // Needed here because DesignBand clears the states only when a running band drops to 0 dB.
    ClearBandState(band);
    DesignBand(b);
  }
  tick = 0;
  fresh = true;
}

std::array<EqSection, kEqMaxSections> ThreeBandEq::LookupSections(const EqTable& table, double g) const
{
  const auto& set = table.rateSets[rateIndex];
  std::array<EqSection, kEqMaxSections> out;
  const double bp0 = table.breakpointDb[0];
  // Below the first breakpoint the frequencies and Qs stay put and the gains shrink in proportion,
  // reaching flat at 0 dB. If the first breakpoint were 2 dB, a gain of 0.5 dB would scale its
  // section gains by 0.25. The breakpoint must be above 0.
  if (g <= bp0)
  {
    const double scale = g / bp0;
    for (int s = 0; s < kEqMaxSections; ++s)
    {
      out[static_cast<size_t>(s)] = set[0][s];
      out[static_cast<size_t>(s)].gainDb *= scale;
    }
    return out;
  }
  // The last index that still has a breakpoint after it, so i + 1 stays in the table; a table
  // needs at least two breakpoints.
  const int last = table.breakpointCount - 2;
  int i = 0;
  // Finds the interval holding g. With breakpoints 2, 4 and 8 and g = 5, i ends at 1 and t becomes
  // 0.25.
  for (int k = 1; k <= last && g > table.breakpointDb[k]; ++k)
    i = k;
  double t = (g - table.breakpointDb[i]) / (table.breakpointDb[i + 1] - table.breakpointDb[i]);
  // A gain above the last breakpoint keeps that breakpoint's settings and is not extrapolated.
  if (t > 1.0)
    t = 1.0;
  for (int s = 0; s < kEqMaxSections; ++s)
  {
    EqSection& r = out[static_cast<size_t>(s)];
    r = {1000.0, 0.707, 0.0};
    if (s >= table.sectionCount)
      continue;
    const EqSection& a = set[i][s];
    const EqSection& b = set[i + 1][s];
    // Frequency and Q are interpolated on a log scale, so halfway between 100 and 400 Hz is 200
    // Hz; both must be above 0. Gains may be zero or negative, so they are interpolated linearly.
    r.freqHz = std::exp((1.0 - t) * std::log(a.freqHz) + t * std::log(b.freqHz));
    r.q = std::exp((1.0 - t) * std::log(a.q) + t * std::log(b.q));
    r.gainDb = (1.0 - t) * a.gainDb + t * b.gainDb;
  }
  return out;
}

void ThreeBandEq::DesignBand(int band)
{
  EqBand& b = bands[band];
  // The exact comparison works because Process snaps the gain onto its target, so a glide to 0 dB
  // ends at exactly 0.
  if (b.currentDb == 0.0)
  {
    // Clears the states on the way out, so a later start doesn't ring with leftovers from the
    // earlier run.
    if (b.active)
      ClearBandState(b);
    b.active = false;
    return;
  }
  b.active = true;
  const EqTable& table = TableFor(band, b.currentDb);
  auto sections = LookupSections(table, std::fabs(b.currentDb));
  // The lookup used the magnitude, so a cut in the outer bands needs its sign put back. The middle
  // band's cut table is used with its own signs.
  if (b.currentDb < 0.0 && band != 1)
    for (auto& s : sections)
      s.gainDb = -s.gainDb;
  b.sectionCount = table.sectionCount;
  for (int s = 0; s < b.sectionCount; ++s)
  {
    const BiquadCoefficients c = DesignEqSection(table.sectionType[s], sections[static_cast<size_t>(s)], sampleRate);
    b.sections[0][s].SetCoefficients(c);
    b.sections[1][s].SetCoefficients(c);
  }
}

void ThreeBandEq::Process(double* const* data, int frames)
{
  // Nothing to do for an empty block, nor before the first Prepare.
  if (frames <= 0 || !(sampleRate > 0.0))
    return;
  fresh = false;
  int pos = 0;
  while (pos < frames)
  {
    if (tick == 0)
    {
      for (int b = 0; b < kNumBands; ++b)
      {
        EqBand& band = bands[b];
        const double target = SafeTarget(band.targetDb);
        // A settled band is not redesigned.
        if (band.currentDb == target)
          continue;
        band.currentDb += (target - band.currentDb) * smoothing;
        // The one-pole only approaches its target; without the snap the band would be redesigned
        // at every tick and might never switch off at 0 dB.
        if (std::fabs(target - band.currentDb) < kSnapDb)
          band.currentDb = target;
        DesignBand(b);
      }
    }
    // Coefficients stay fixed until the next tick, so the run up to it can be
    // filtered section by section; the arithmetic per sample is unchanged.
    int run = kTickLength - tick;
    // A run ends at the next tick or at the end of the block. Starting at tick 20, 100 frames
    // split into runs of 12, 32, 32 and 24, and the next block starts at tick 24.
    if (run > frames - pos)
      run = frames - pos;
    tick = (tick + run) % kTickLength;
    if (channels == 2)
    {
      // Both channels in one loop: two independent recursions run side by side.
      double* xl = data[0] + pos;
      double* xr = data[1] + pos;
      for (int b = 0; b < kNumBands; ++b)
      {
        EqBand& band = bands[b];
        if (!band.active)
          continue;
        for (int s = 0; s < band.sectionCount; ++s)
        {
          BiquadSection& sl = band.sections[0][s];
          BiquadSection& sr = band.sections[1][s];
          // The left section's coefficients serve both channels, which holds because DesignBand
          // gives both the same set.
          const double b0 = sl.b0, b1 = sl.b1, b2 = sl.b2, a1 = sl.a1, a2 = sl.a2;
          double l1 = sl.z1, l2 = sl.z2, r1 = sr.z1, r2 = sr.z2;
          for (int i = 0; i < run; ++i)
          {
            const double inL = xl[i], inR = xr[i];
            const double yl = b0 * inL + l1;
            const double yr = b0 * inR + r1;
            // The first state needs the old second state, so this order must not be swapped.
            l1 = b1 * inL - a1 * yl + l2;
            r1 = b1 * inR - a1 * yr + r2;
            l2 = b2 * inL - a2 * yl;
            r2 = b2 * inR - a2 * yr;
            xl[i] = yl;
            xr[i] = yr;
          }
          sl.z1 = l1;
          sl.z2 = l2;
          sr.z1 = r1;
          sr.z2 = r2;
        }
      }
    }
    else
    {
      // Same recursion for channel 0 alone; data[1] is not read.
      double* x = data[0] + pos;
      for (int b = 0; b < kNumBands; ++b)
      {
        EqBand& band = bands[b];
        if (!band.active)
          continue;
        for (int s = 0; s < band.sectionCount; ++s)
        {
          BiquadSection& sec = band.sections[0][s];
          const double b0 = sec.b0, b1 = sec.b1, b2 = sec.b2, a1 = sec.a1, a2 = sec.a2;
          double z1 = sec.z1, z2 = sec.z2;
          for (int i = 0; i < run; ++i)
          {
            const double in = x[i];
            const double y = b0 * in + z1;
            z1 = b1 * in - a1 * y + z2;
            z2 = b2 * in - a2 * y;
            x[i] = y;
          }
          sec.z1 = z1;
          sec.z2 = z2;
        }
      }
    }
    pos += run;
  }
}
