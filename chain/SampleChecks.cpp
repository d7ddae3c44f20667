/*
 * Copies or fills channel buffers, scans blocks for bad samples and switches the x86
 * floating-point control word for a scope.
 */
#include "chain/SampleChecks.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define ULV_HAVE_MXCSR 1
#endif

void CopyInputsToOutputs(double** inputs, int nInputs, double** outputs, int nOutputs, int nFrames)
{
  if (nFrames <= 0 || nOutputs <= 0 || !outputs)
    return;
  const int nIn = inputs ? std::max(nInputs, 0) : 0;
  const int copied = std::min(nIn, nOutputs);
  // Channels processed in place need no copy; memmove allows for buffers that partly overlap.
  for (int c = 0; c < copied; ++c)
    if (inputs[c] != outputs[c])
      std::memmove(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(nFrames));
  // With 1 input and 2 outputs, copied is 1 and output 1 repeats the already filled output 0.
  for (int c = copied; c < nOutputs; ++c)
  {
    if (copied > 0)
      std::memcpy(outputs[c], outputs[0], sizeof(double) * static_cast<size_t>(nFrames));
    else
      std::fill(outputs[c], outputs[c] + nFrames, 0.0);
  }
}

bool AllSamplesFinite(const double* const* channels, int count, int frames)
{
  for (int c = 0; c < count; ++c)
    if (!AllWithin(channels[c], frames, kMaxFloatMagnitude))
      return false;
  return true;
}

ScopedFlushToZero::ScopedFlushToZero()
{
#if ULV_HAVE_MXCSR
  mSaved = _mm_getcsr();
  // Sets bit 15 (flush-to-zero) and bit 6 (denormals-are-zero), keeping the caller's rounding mode
  // and exception masks.
  _mm_setcsr(mSaved | 0x8040u);
#endif
}

ScopedFlushToZero::~ScopedFlushToZero()
{
#if ULV_HAVE_MXCSR
  _mm_setcsr(mSaved);
#endif
}
