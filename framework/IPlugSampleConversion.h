#pragma once
// Sample conversions at the host boundary.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace iplug {

// dst[i] = src[i] as float. Beyond float range a narrowing is undefined: it
// saturates instead, and NaN passes (it fails both comparisons).
inline void NarrowToFloat(const double* src, float* dst, int n)
{
  constexpr double kMax = 3.4028234663852886e38; // FLT_MAX
  int i = 0;
#if defined(__SSE2__)
  // The same selections, two frames a register (max and min return their second
  // operand where the comparison fails, NaN included).
  const __m128d hi = _mm_set1_pd(kMax), lo = _mm_set1_pd(-kMax);
  for (; i + 4 <= n; i += 4)
  {
    const __m128 a = _mm_cvtpd_ps(_mm_min_pd(hi, _mm_max_pd(lo, _mm_loadu_pd(src + i))));
    const __m128 b = _mm_cvtpd_ps(_mm_min_pd(hi, _mm_max_pd(lo, _mm_loadu_pd(src + i + 2))));
    _mm_storeu_ps(dst + i, _mm_movelh_ps(a, b));
  }
#endif
  for (; i < n; ++i)
  {
    const double v = src[i];
    dst[i] = v > kMax ? static_cast<float>(kMax) : v < -kMax ? static_cast<float>(-kMax) : static_cast<float>(v);
  }
}

} // namespace iplug
