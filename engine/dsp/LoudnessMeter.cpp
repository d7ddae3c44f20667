/*
 * Measures the loudness of up to two channels. Each sample passes two biquads in series, its
 * square joins a running sum, and every full block of about 0.1 s puts its mean power into a ring.
 * The ring yields the short-term value and, from its newest four blocks, a gating power that a
 * histogram collects for the gated integrated value. Prepare has to come first, as it sets the
 * block length and the filters.
 */
#include "engine/dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxGatingPower = 1.172465304582298e10; // 10^((100 + 0.691) / 10)

// Only a finite power above 0 has a loudness.
double Lufs(double p)
{
  if (!(p > 0.0) || !std::isfinite(p))
    return LoudnessMeter::kNoSignal;
  return std::max(10.0 * std::log10(p) - 0.691, LoudnessMeter::kNoSignal);
}

} // namespace

void LoudnessMeter::Prepare(double fs)
{
  if (!(fs > 0.0) || !std::isfinite(fs))
    fs = 48000.0;
  // Held inside int32 range for any finite rate.
  blockLength = static_cast<int32_t>(std::clamp(std::round(0.1 * fs), 1.0, 1e8));

  BiquadCoefficients shelf;
  {
    const double K = std::tan(kPi * 1681.974450955533 / fs);
    const double Vh = std::pow(10.0, 0.19999219269866736);
    const double Vb = std::pow(Vh, 0.4996667741545416);
    const double Q = 0.7071752369554196;
    const double a0 = 1.0 + K / Q + K * K;
    shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
    shelf.b1 = 2.0 * (K * K - Vh) / a0;
    shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
    shelf.a1 = 2.0 * (K * K - 1.0) / a0;
    shelf.a2 = (1.0 - K / Q + K * K) / a0;
  }
  BiquadCoefficients highPass;
  {
    const double K = std::tan(119.8061151453059 / fs);
    const double Q = 0.5003270373238773;
    const double a0 = 1.0 + K / Q + K * K;
    // Unlike the shelf's, this numerator is not divided by a0; dividing would lower readings by
    // about 0.04 dB at 48 kHz.
    highPass.b0 = 1.0;
    highPass.b1 = -2.0;
    highPass.b2 = 1.0;
    highPass.a1 = 2.0 * (K * K - 1.0) / a0;
    highPass.a2 = (1.0 - K / Q + K * K) / a0;
  }
  for (auto& ch : kWeighting)
  {
    ch[0] = BiquadSection{};
    ch[0].SetCoefficients(shelf);
    ch[1] = BiquadSection{};
    ch[1].SetCoefficients(highPass);
  }
  std::fill(std::begin(blockPower), std::end(blockPower), 0.0);
  blockIndex = 0;
  blockFill = 0;
  blockSum = 0.0;
  shortTermLufs = kNoSignal;
  momentaryFill = 0;
  // Has to follow the clearing of blockFill, from which it derives skipNextGatingBlock.
  ResetIntegrated();
}

int LoudnessMeter::Process(const double* const* channels, int channelCount, int frames)
{
  if (!channels || frames <= 0)
    return 0;
  // A missing channel ends the measured ones.
  int nch = 0;
  while (nch < std::min(channelCount, 2) && channels[nch])
    ++nch;
  int closed = 0;
  for (int i = 0; i < frames; ++i)
  {
    for (int c = 0; c < nch; ++c)
    {
      const double y = kWeighting[c][1].Process(kWeighting[c][0].Process(channels[c][i]));
      // Channel powers add without averaging, so equal signals in two channels read 3 dB above
      // one.
      blockSum += y * y;
    }
    if (++blockFill >= blockLength)
    {
      CloseBlock();
      ++closed;
    }
  }
  return closed;
}

void LoudnessMeter::CloseBlock()
{
  blockPower[blockIndex] = blockSum / blockLength;
  blockSum = 0.0;
  blockFill = 0;
  blockIndex = (blockIndex + 1) % kShortTermBlocks;

  double sum = 0.0;
  for (double p : blockPower)
    sum += p;
  // Blocks not yet filled count as zero power, so the value climbs after a start.
  shortTermLufs = Lufs(sum / kShortTermBlocks);
  momentaryFill = std::min(momentaryFill + 1, 4);

  if (skipNextGatingBlock)
  {
    skipNextGatingBlock = false;
    return;
  }
  ++gatingBlocks;
  // The two counts differ: ResetIntegrated clears gatingBlocks but keeps the ring, RestartFeed
  // does the reverse. Four fresh blocks are needed on both.
  if (gatingBlocks < 4 || momentaryFill < 4)
    return;

  double p = 0.0;
  // blockIndex has already moved on, so k = 1 is the newest block; successive windows share three
  // blocks.
  for (int k = 1; k <= 4; ++k)
    p += blockPower[(blockIndex - k + kShortTermBlocks) % kShortTermBlocks];
  p *= 0.25;
  // Only finite powers above 0 pass; NaN fails every comparison here.
  if (!(p > 0.0) || !std::isfinite(p))
    return;
  // Anything louder than +100 LUFS counts as +100 LUFS, so the bin sums stay finite.
  p = std::min(p, kMaxGatingPower);
  const double L = 10.0 * std::log10(p) - 0.691;
  if (!(L >= -70.0))
    return;
  // Bins are 0.05 dB wide from -70: -22.99 gives 940.2, bin 940. The last bin takes everything
  // louder.
  const double pos = std::min((L + 70.0) / 0.05, static_cast<double>(kBins - 1));
  const int k = static_cast<int>(pos);
  histogramSum[k] += p;
  histogramCount[k] += 1;
  UpdateIntegrated();
}

void LoudnessMeter::UpdateIntegrated()
{
  double P = 0.0, N = 0.0;
  for (int k = 0; k < kBins; ++k)
  {
    P += histogramSum[k];
    N += static_cast<double>(histogramCount[k]);
  }
  if (!(N > 0.0) || !(P > 0.0))
    return;
  // The relative gate lies 10 dB below the mean power: equal counts at -20 and -40 average -22.97,
  // so the gate is -32.97 and only the -20 bin stays.
  const double gate = 10.0 * std::log10(P / N) - 0.691 - 10.0;
  double P2 = 0.0, N2 = 0.0;
  for (int k = 0; k < kBins; ++k)
  {
    if (histogramCount[k] == 0)
      continue;
    if (10.0 * std::log10(histogramSum[k] / histogramCount[k]) - 0.691 >= gate)
    {
      P2 += histogramSum[k];
      N2 += static_cast<double>(histogramCount[k]);
    }
  }
  if (N2 > 0.0 && P2 > 0.0 && std::isfinite(P2))
    integratedLufs = std::max(10.0 * std::log10(P2 / N2) - 0.691, kNoSignal);
}

void LoudnessMeter::ResetIntegrated()
{
  std::fill(std::begin(histogramSum), std::end(histogramSum), 0.0);
  std::fill(std::begin(histogramCount), std::end(histogramCount), 0u);
  integratedLufs = kNoSignal;
  gatingBlocks = 0;
  // A block already begun holds audio from before the reset, so it must not count towards gating.
  skipNextGatingBlock = blockFill > 0;
}

// Starts afresh after a break in the audio while the histogram and integrated value carry on.
void LoudnessMeter::RestartFeed()
{
  for (auto& ch : kWeighting)
    for (auto& s : ch)
      s.ClearState();
  std::fill(std::begin(blockPower), std::end(blockPower), 0.0);
  blockFill = 0;
  blockSum = 0.0;
  shortTermLufs = kNoSignal;
  momentaryFill = 0;
  skipNextGatingBlock = false;
}
