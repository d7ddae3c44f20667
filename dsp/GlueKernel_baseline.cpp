/*
 * Runs the shared block kernel with xsimd's SSE2 batches.
 */
#include "dsp/GlueKernel.h"

void GlueKernelBaseline(GlueProcessor& g, double* const* data, int frames)
{
  GlueBlockKernel<xsimd::sse2>::Run(g, data, frames);
}
