#include "dsp/DspKernel.h"

#include <cstring>
#include <initializer_list>

bool DspKernelAvailable(DspKernel k)
{
  switch (k)
  {
  case DspKernel::kAuto:
  case DspKernel::kReference:
  case DspKernel::kBaseline:
    return true;
  case DspKernel::kAvx2:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // libgcc's check includes the operating system's saving of the AVX registers.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
  case DspKernel::kAvx512:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // F, CD, BW and DQ come together on every processor with AVX-512 of note; xsimd's
    // double batches with DQ's conversions need all four.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
  }
  return false;
}

DspKernel ResolveDspKernel(DspKernel k, DspKernel best)
{
  if (k != DspKernel::kAuto && k <= best && DspKernelAvailable(k))
    return k;
  for (DspKernel fast : {DspKernel::kAvx512, DspKernel::kAvx2})
    if (fast <= best && DspKernelAvailable(fast))
      return fast;
  return DspKernel::kBaseline;
}

const char* DspKernelName(DspKernel k)
{
  switch (k)
  {
  case DspKernel::kReference:
    return "reference";
  case DspKernel::kBaseline:
    return "baseline";
  case DspKernel::kAvx2:
    return "avx2";
  case DspKernel::kAvx512:
    return "avx512";
  case DspKernel::kAuto:
    break;
  }
  return "auto";
}

DspKernel DspKernelFromName(const char* name)
{
  if (name != nullptr)
    for (int i = 0; i < kNumDspKernels; ++i)
      if (std::strcmp(name, DspKernelName(static_cast<DspKernel>(i))) == 0)
        return static_cast<DspKernel>(i);
  return DspKernel::kAuto;
}
