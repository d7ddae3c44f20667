/*
 * Each sample runs through two biquads per channel, a shelf and then a high-pass, and its square
 * is added to blockSum. When a block is full, CloseBlock stores its mean power in a 30-entry ring,
 * derives the short-term loudness from the ring and puts the power of the last four blocks into a
 * histogram. UpdateIntegrated then recomputes the integrated loudness from that histogram. The
 * per-sample loop and the block loop share the filter states and block counters and add in the
 * same order.
 */
#include "dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <xsimd/xsimd.hpp>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxGatingPower = 1.172465304582298e10; // 10^((100 + 0.691) / 10)

// Only a finite power above 0 has a loudness.
double Lufs(double p)
{
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // powers.
  if (!(p > 0.0) || !std::isfinite(p))
    return LoudnessMeter::kNoSignal;
  return std::max(10.0 * std::log10(p) - 0.691, LoudnessMeter::kNoSignal);
}

} // namespace

void LoudnessMeter::Prepare(double fs)
{
  kernelInUse = ResolveDspKernel(kernel);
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
    // Dividing by a0 scales the section so that its leading feedback coefficient is 1, which the
    // recursion assumes.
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
    // The numerator is not divided by a0, so the gain near Nyquist is a0, about 1.005 at 48 kHz,
    // instead of 1.
    highPass.b0 = 1.0;
    highPass.b1 = -2.0;
    highPass.b2 = 1.0;
    highPass.a1 = 2.0 * (K * K - 1.0) / a0;
    highPass.a2 = (1.0 - K / Q + K * K) / a0;
  }
  for (auto& ch : kWeighting)
  {
    // The whole section is replaced before the design goes in, so nothing of the earlier one
    // carries over to the new rate.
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
  // Has to follow blockFill = 0: ResetIntegrated reads blockFill, and a stale count would make it
  // skip the first gating block.
  ResetIntegrated();
}

int LoudnessMeter::Process(const double* const* channels, int channelCount, int frames)
{
  if (!channels || frames <= 0)
    return 0;
  // A missing channel ends the measured ones.
  int nch = 0;
  // With no usable channel nch stays 0: no power is added, but the block still fills and closes,
  // so time goes on as silence.
  while (nch < std::min(channelCount, 2) && channels[nch])
    ++nch;
  int closed = 0;
  if (kernelInUse == DspKernel::kReference)
  {
    for (int i = 0; i < frames; ++i)
    {
      for (int c = 0; c < nch; ++c)
      {
        const double y = kWeighting[c][1].Process(kWeighting[c][0].Process(channels[c][i]));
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
  // Runs up to the end of the block, the filter states held in registers.
  for (int i = 0; i < frames;)
  {
    // blockFill is below blockLength here, so a run has at least one frame. With blockLength 4800,
    // blockFill 4700 and 512 frames, the runs are 100 and 412 and one block closes.
    const int run = std::min(frames - i, blockLength - blockFill);
    if (nch == 2)
      WeighStereo(channels[0] + i, channels[1] + i, run);
    else if (nch == 1)
      WeighMono(channels[0] + i, run);
    blockFill += run;
    i += run;
    if (blockFill >= blockLength)
    {
      CloseBlock();
      ++closed;
    }
  }
  return closed;
}

void LoudnessMeter::WeighMono(const double* x, int n)
{
  // Works on local copies, so both sections must be written back after the loop or the next run
  // would start from old states.
  BiquadSection shelf = kWeighting[0][0], highPass = kWeighting[0][1];
  double sum = blockSum;
  for (int i = 0; i < n; ++i)
  {
    const double y = highPass.Process(shelf.Process(x[i]));
    sum += y * y;
  }
  blockSum = sum;
  kWeighting[0][0] = shelf;
  kWeighting[0][1] = highPass;
}

void LoudnessMeter::WeighStereo(const double* left, const double* right, int n)
{
  // Both channels side by side in one register, each lane in the reference's
  // arithmetic; the squares are added in its order, left then right.
  using D = xsimd::batch<double, xsimd::sse2>;
  auto pair = [](double l, double r) {
    alignas(16) const double t[2] = {l, r};
    return D::load_aligned(t);
  };
  struct Section
  {
    D b0, b1, b2, a1, a2, z1, z2;
  };
  // Index k picks the shelf (0) or the high-pass (1); lane 0 holds the left channel and lane 1 the
  // right.
  auto load = [&](int k) {
    const BiquadSection& l = kWeighting[0][k];
    const BiquadSection& r = kWeighting[1][k];
    return Section{pair(l.b0, r.b0), pair(l.b1, r.b1), pair(l.b2, r.b2), pair(l.a1, r.a1),
                   pair(l.a2, r.a2), pair(l.z1, r.z1), pair(l.z2, r.z2)};
  };
  // Only the states go back, since the loop doesn't change the coefficients.
  auto store = [&](int k, const Section& s) {
    alignas(16) double z1[2], z2[2];
    s.z1.store_aligned(z1);
    s.z2.store_aligned(z2);
    kWeighting[0][k].z1 = z1[0];
    kWeighting[1][k].z1 = z1[1];
    kWeighting[0][k].z2 = z2[0];
    kWeighting[1][k].z2 = z2[1];
  };
  Section shelf = load(0), highPass = load(1);
  auto step = [](Section& s, D x) {
    const D y = s.b0 * x + s.z1;
    // z1 takes the old z2, so it must be updated before z2 is overwritten.
    s.z1 = s.b1 * x - s.a1 * y + s.z2;
    s.z2 = s.b2 * x - s.a2 * y;
    return y;
  };
  double sum = blockSum;
  for (int i = 0; i < n; ++i)
  {
    const D y = step(highPass, step(shelf, pair(left[i], right[i])));
    const D y2 = y * y;
    alignas(16) double sq[2];
    y2.store_aligned(sq);
    // Two separate additions: adding the pair first could round differently from the reference
    // loop.
    sum += sq[0];
    sum += sq[1];
  }
  blockSum = sum;
  store(0, shelf);
  store(1, highPass);
}

void LoudnessMeter::CloseBlock()
{
  blockPower[blockIndex] = blockSum / blockLength;
  blockSum = 0.0;
  blockFill = 0;
  // From here blockIndex points at the oldest block, the next to be overwritten, and the newest is
  // one step behind it.
  blockIndex = (blockIndex + 1) % kShortTermBlocks;

  double sum = 0.0;
  for (double p : blockPower)
    sum += p;
  // The divisor is 30 even while the ring is filling, so empty entries count as silence: three
  // equal blocks after a restart read 10 dB below their own loudness.
  shortTermLufs = Lufs(sum / kShortTermBlocks);
  momentaryFill = std::min(momentaryFill + 1, 4);

  // This block began before the integrated reset, so it counts for the short-term value but not
  // for the gated one.
  if (skipNextGatingBlock)
  {
    skipNextGatingBlock = false;
    return;
  }
  ++gatingBlocks;
  // Both counts are needed. gatingBlocks keeps blocks from before an integrated reset out of the
  // four-block window, and momentaryFill keeps out ring entries cleared by RestartFeed.
  if (gatingBlocks < 4 || momentaryFill < 4)
    return;

  double p = 0.0;
  // Adding kShortTermBlocks keeps the index from going negative: blockIndex 2 with k = 4 gives
  // entry 28.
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
  // Bins start at -70 LUFS: -22.99 gives 940.2, so bin 940. From +10 LUFS up everything lands in
  // the last bin, but the sum keeps the actual power, so averages aren't quantised.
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
  // The relative gate lies 10 LU below the mean of all stored blocks. With equal counts at -20 and
  // -40 LUFS the mean is -22.97 and the gate -32.97, so the quiet half drops out and the result is
  // -20.
  const double gate = 10.0 * std::log10(P / N) - 0.691 - 10.0;
  double P2 = 0.0, N2 = 0.0;
  for (int k = 0; k < kBins; ++k)
  {
    if (histogramCount[k] == 0)
      continue;
    // A bin passes or fails as a whole, judged by its mean power. Empty bins were skipped above,
    // which avoids dividing by zero.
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
  // A block already under way holds samples from before the reset, so it must not enter the new
  // measurement.
  skipNextGatingBlock = blockFill > 0;
}

// Leaves the histogram, integratedLufs and gatingBlocks alone. blockIndex can stay where it is
// because the ring is all zeros, and the partial block is dropped, so none needs skipping.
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
