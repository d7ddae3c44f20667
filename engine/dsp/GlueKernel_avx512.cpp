/*
 * Runs the glue stage's block kernel on xsimd's AVX-512F instruction set.
 */
#include "engine/dsp/GlueKernel.h"

void GlueKernelAvx512(GlueProcessor& g, double* const* data, int frames)
{
  GlueBlockKernel<xsimd::avx512f>::Run(g, data, frames);
}
