/*
 * Runs the shared block kernel with xsimd's FMA3 and AVX2 batches.
 */
#include "dsp/GlueKernel.h"

void GlueKernelAvx2(GlueProcessor& g, double* const* data, int frames)
{
  GlueBlockKernel<xsimd::fma3<xsimd::avx2>>::Run(g, data, frames);
}
