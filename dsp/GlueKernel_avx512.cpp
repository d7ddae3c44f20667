/*
 * Runs the shared block kernel with xsimd's AVX-512 DQ batches.
 */
#include "dsp/GlueKernel.h"

void GlueKernelAvx512(GlueProcessor& g, double* const* data, int frames)
{
  GlueBlockKernel<xsimd::avx512dq>::Run(g, data, frames);
}
