#pragma once
// Loudness after BS.1770: K-weighting, 100 ms blocks, 3 s short-term loudness and
// a gated integrated loudness kept in a 1600-bin histogram of 0.05 LU.
#include <cstdint>

#include "dsp/Biquad.h"
#include "dsp/DspKernel.h"

class LoudnessMeter
{
public:
  static constexpr int kShortTermBlocks = 30;
  static constexpr int kBins = 1600;
  static constexpr double kNoSignal = -150.0;

  // Designs the K-weighting for the rate (not a finite value above 0: 48000),
  // clears the running measurement and resets the integrated one.
  void Prepare(double sampleRate);
  // Feeds the first min(channelCount, 2) channels (up to the first null one);
  // returns the blocks closed.
  int Process(const double* const* channels, int channelCount, int frames);
  void CloseBlock();
  void UpdateIntegrated();
  void ResetIntegrated();
  // Restarts the running measurement; the gated history stays.
  void RestartFeed();

  // The loop from the next Prepare: kReference the per-sample loop, anything
  // else the block loop (the same arithmetic, channels side by side).
  void SetKernel(DspKernel k) { kernel = k; }
  DspKernel KernelInUse() const { return kernelInUse; }

  // The 3 s loudness and the gated integrated loudness in LUFS (kNoSignal: none yet).
  double ShortTermLufs() const { return shortTermLufs; }
  double IntegratedLufs() const { return integratedLufs; }

private:
  // Tests reach the weighting, the block length and the histogram through it; nothing else does.
  friend struct LoudnessMeterTestAccess;

  void WeighMono(const double* x, int n);
  void WeighStereo(const double* left, const double* right, int n);

  DspKernel kernel = DspKernel::kAuto; // resolved at Prepare
  DspKernel kernelInUse = DspKernel::kBaseline;
  BiquadSection kWeighting[2][2];
  double blockPower[kShortTermBlocks] = {};
  int32_t blockIndex = 0;
  int32_t blockLength = 4800;
  int32_t blockFill = 0;
  double blockSum = 0.0;
  double shortTermLufs = kNoSignal;
  double histogramSum[kBins] = {};
  uint32_t histogramCount[kBins] = {};
  int32_t gatingBlocks = 0;
  int32_t momentaryFill = 0;
  bool skipNextGatingBlock = false;
  double integratedLufs = kNoSignal;
};
