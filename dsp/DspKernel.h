#pragma once
// Which build of a stage's hot loops runs: the per-sample reference (the loops
// as first written, kept so that the block kernels can be held against it),
// the block kernel for the x86-64 baseline (SSE2), the same kernel built for
// AVX2 with FMA, or for AVX-512 (F, CD, BW, DQ). A stage resolves its choice once, in
// Prepare, among the builds it has.
#include <cstdint>

enum class DspKernel : int32_t
{
  kAuto = -1, // the fastest the processor offers
  kReference = 0,
  kBaseline = 1,
  kAvx2 = 2,
  kAvx512 = 3,
};

constexpr int kNumDspKernels = 4;

// True when this processor can run k (kAuto: always).
bool DspKernelAvailable(DspKernel k);
// For a stage whose fastest build is `best`: k itself when the processor runs it
// and the stage has it; kAuto, one the processor cannot run or one beyond `best`:
// the fastest of the stage's builds the processor runs.
DspKernel ResolveDspKernel(DspKernel k, DspKernel best = DspKernel::kAvx2);
// "reference", "baseline", "avx2", "avx512" or "auto".
const char* DspKernelName(DspKernel k);
// The kernel named by name (one of the above); kAuto for a null or unknown name.
DspKernel DspKernelFromName(const char* name);
