#pragma once
// Which build of a stage's hot loops runs: the per-sample reference (the loops
// as first written, kept so that the block kernels can be held against it),
// the block kernel for the x86-64 baseline (SSE2), or the same kernel built
// for AVX2 with FMA. A stage resolves its choice once, in Prepare.
#include <cstdint>

enum class DspKernel : int32_t
{
  kAuto = -1, // the fastest the processor offers
  kReference = 0,
  kBaseline = 1,
  kAvx2 = 2,
};

constexpr int kNumDspKernels = 3;

// True when this processor can run k (kAuto: always).
bool DspKernelAvailable(DspKernel k);
// k itself when the processor runs it; kAuto or one it cannot run: the fastest it runs.
DspKernel ResolveDspKernel(DspKernel k);
// "reference", "baseline", "avx2" or "auto".
const char* DspKernelName(DspKernel k);
// The kernel named by name (one of the above); kAuto for a null or unknown name.
DspKernel DspKernelFromName(const char* name);
