#pragma once
// The limiter's array kernels, built once per instruction set by the
// LimiterKernel_<arch>.cpp files (each with its own compiler flags); no other
// file includes this header. Everything here is a member of a template on the
// architecture, so no inline function compiled for one instruction set can be
// picked up by code built for another. Arrays are padded to whole batches
// (LimiterKernels::kPad); the padding is computed and dropped.
#include "dsp/Limiter.h"

#include <xsimd/xsimd.hpp>

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

template <class Arch> struct LimiterBlockKernel
{
  using B = xsimd::batch<float, Arch>;
  static constexpr int kW = static_cast<int>(B::size);
  static_assert(LimiterKernels::kPad % kW == 0);

  // Batches of frames per step of the true-peak sums (more for narrow batches).
  static constexpr int kU = kW <= 4 ? 4 : 2;
  static constexpr float kLowestNormalExponent = -37.f; // 10^-37.9 is the smallest normal float

  static int Padded(int n) { return (n + kW - 1) / kW * kW; }

  // The true peak of frames 0..n-1 over one or two channels, as DetectTruePeak
  // to the bit: the dot products run across frames, each lane summing its taps
  // in the reference's order and rounding, and the interval's comparisons and
  // vertices are the reference's, lane by lane. (The levels decide holds and
  // releases; a fused multiply-add would move a decision now and then.)
  static void TruePeak(const float* const* x, int chans, int n, const float (*filters)[kTruePeakTaps], float* last,
                       float* out)
  {
    constexpr int kLen = LimiterKernels::kMaxFrames + LimiterKernels::kPad;
    // y[j] holds the points of filter j; y[2] starts one frame early with the
    // previous chunk's three-quarter point (the interval's d).
    alignas(64) float y[kTruePeakFilters][kLen + 1];
    const int padded = Padded(n);
    for (int i = 0; i < padded; i += kW)
      B(0.f).store_aligned(out + i);
    for (int c = 0; c < chans; ++c)
    {
      const float* xc = x[c];
      // kU batches of frames at a time: more sums in flight (each still adds
      // its taps in order).
      int i = 0;
      for (; i + kU * kW <= padded; i += kU * kW)
      {
        B acc[kU][kTruePeakFilters];
        for (auto& a : acc)
          for (B& v : a)
            v = B(0.f);
        for (int t = 0; t < kTruePeakTaps; ++t)
        {
          B w[kU];
          for (int u = 0; u < kU; ++u)
            w[u] = B::load_unaligned(xc + i + u * kW + t);
          for (int j = 0; j < kTruePeakFilters; ++j)
          {
            const B f(filters[j][t]);
            for (int u = 0; u < kU; ++u)
              acc[u][j] += f * w[u];
          }
        }
        for (int u = 0; u < kU; ++u)
        {
          acc[u][0].store_unaligned(y[0] + i + u * kW);
          acc[u][1].store_unaligned(y[1] + i + u * kW);
          acc[u][2].store_unaligned(y[2] + 1 + i + u * kW);
        }
      }
      for (; i < padded; i += kW)
      {
        B acc[kTruePeakFilters] = {B(0.f), B(0.f), B(0.f)};
        for (int t = 0; t < kTruePeakTaps; ++t)
        {
          const B w = B::load_unaligned(xc + i + t);
          for (int j = 0; j < kTruePeakFilters; ++j)
            acc[j] += B(filters[j][t]) * w;
        }
        acc[0].store_unaligned(y[0] + i);
        acc[1].store_unaligned(y[1] + i);
        acc[2].store_unaligned(y[2] + 1 + i);
      }
      y[2][0] = last[c];
      last[c] = y[2][n];
      for (int i = 0; i < padded; i += kW)
      {
        const B seq[6] = {B::load_unaligned(y[2] + i),     B::load_unaligned(xc + i + kTruePeakLag - 1),
                          B::load_unaligned(y[0] + i),     B::load_unaligned(y[1] + i),
                          B::load_unaligned(y[2] + 1 + i), B::load_unaligned(xc + i + kTruePeakLag)};
        B m = B::load_unaligned(out + i);
        for (int k = 1; k <= 4; ++k)
        {
          const B p = seq[k], l = seq[k - 1], r = seq[k + 1];
          const B ap = xsimd::abs(p);
          m = xsimd::select(ap > m, ap, m);
          const auto extremum = ((p > B(0.f)) & (p >= l) & (p >= r)) | ((p < B(0.f)) & (p <= l) & (p <= r));
          const B den = l - B(2.f) * p + r;
          const B v = xsimd::abs(p - (l - r) * (l - r) / (B(8.f) * den));
          m = xsimd::select(extremum & (den != B(0.f)) & (v > m), v, m);
        }
        m.store_unaligned(out + i);
      }
    }
  }

  // The vector power rounds its last bits unlike powf: the reduction it is given is the
  // reference's to the bit, the gains (and so the samples) agree to a few units in the last place.
  static void Gain(const float* reductionDb, const float* drive, const float* passThrough, float* g, int n)
  {
    for (int i = 0; i < Padded(n); i += kW)
    {
      const B y = B(-0.05f) * B::load_unaligned(reductionDb + i);
      B p;
      if (xsimd::any(y < B(kLowestNormalExponent)))
      {
        // Below the normal range the vector power flushes to 0; the library's does not.
        alignas(64) float t[kW];
        y.store_aligned(t);
        for (float& v : t)
          v = powf(10.f, v);
        p = B::load_aligned(t);
      }
      else
        p = xsimd::exp10(y);
      const B gain = p * B::load_unaligned(drive + i);
      xsimd::select(B::load_unaligned(passThrough + i) > B(0.f), B(1.f), gain).store_unaligned(g + i);
    }
  }

  static void Input(const double* __restrict in, float* __restrict ring, float* __restrict peak, int n)
  {
    // In integer arithmetic, which the compiler vectorises (a comparison of
    // floating-point values it would not choose by): magnitudes of finite values
    // and of non-negative floats order as their bit patterns do.
    constexpr uint64_t kAbs = ~(uint64_t{1} << 63);
    const double floatMax = FLT_MAX;
    uint64_t limit;
    memcpy(&limit, &floatMax, sizeof limit);
    for (int i = 0; i < n; ++i)
    {
      uint64_t d;
      memcpy(&d, in + i, sizeof d);
      d &= 0u - static_cast<uint64_t>((d & kAbs) <= limit); // 0 for NaN and infinities too
      double x;
      memcpy(&x, &d, sizeof x);
      ring[i] = static_cast<float>(x);
    }
    for (int i = 0; i < n; ++i)
    {
      uint32_t a, p;
      memcpy(&a, ring + i, sizeof a);
      memcpy(&p, peak + i, sizeof p);
      a &= 0x7FFFFFFFu;
      p = p < a ? a : p;
      memcpy(peak + i, &p, sizeof p);
    }
  }

  static float Output(const float* __restrict x, const float* __restrict g, const float* __restrict fade,
                      const float* __restrict passThrough, const float* __restrict ceiling, double* __restrict out,
                      double* __restrict dry, int n, float headroom, bool* beyond)
  {
    constexpr int kLen = LimiterKernels::kMaxFrames + LimiterKernels::kPad;
    alignas(64) float v[kLen];
    if (dry != nullptr)
      for (int i = 0; i < n; ++i)
        dry[i] = x[i] * fade[i];
    if (headroom > 0.f)
    {
      int over = 0;
      for (int i = 0; i < n; ++i)
      {
        v[i] = x[i] * g[i] * fade[i];
        const float limit = ceiling[i] * headroom;
        over |= static_cast<int>(!(passThrough[i] > 0.f)) & static_cast<int>(fabsf(v[i]) > limit);
      }
      *beyond = over != 0;
    }
    else
      for (int i = 0; i < n; ++i)
      {
        const float u = x[i] * g[i] * fade[i];
        const float c = ceiling[i];
        const float held = u < -c ? -c : (c < u ? c : u);
        v[i] = passThrough[i] > 0.f ? u : held;
      }
    for (int i = 0; i < n; ++i)
      out[i] = v[i];
    for (int i = n; i < Padded(n); ++i)
      v[i] = 0.f;
    B m(0.f);
    for (int i = 0; i < Padded(n); i += kW)
      m = xsimd::max(m, xsimd::abs(B::load_aligned(v + i)));
    alignas(64) float lanes[kW];
    m.store_aligned(lanes);
    float peak = 0.f;
    for (float l : lanes)
      peak = peak < l ? l : peak;
    return peak;
  }

  static constexpr LimiterKernels kTable = {&TruePeak, &Gain, &Input, &Output};
};
