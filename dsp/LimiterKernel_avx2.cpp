/*
 * Returns the limiter's kernel table built for AVX2 with FMA3.
 */
#include "dsp/LimiterKernel.h"

const LimiterKernels& LimiterKernelsAvx2() { return LimiterBlockKernel<xsimd::fma3<xsimd::avx2>>::kTable; }
