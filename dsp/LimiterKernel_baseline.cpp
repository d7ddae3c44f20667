/*
 * Returns the limiter's kernel table built for plain SSE2.
 */
#include "dsp/LimiterKernel.h"

const LimiterKernels& LimiterKernelsBaseline() { return LimiterBlockKernel<xsimd::sse2>::kTable; }
