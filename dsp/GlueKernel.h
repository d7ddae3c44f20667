#pragma once
// The glue stage's block kernel, built once per instruction set by the
// GlueKernel_<arch>.cpp files (each with its own compiler flags); no other file
// includes this header. Everything here is a member of a template on the
// architecture, so no inline function compiled for one instruction set can be
// picked up by code built for another.
//
// A block is worked in chunks that never cross a settings tick (32 frames), in
// passes: the recursions (crossover, detectors, smoothing) run frame by frame in
// the order and arithmetic of the reference loop; the non-recursive math (square
// root, logarithm, knee, exponential, saturation, sums) runs over the chunk's
// arrays in SIMD batches.
#include "dsp/GlueProcessor.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

// One transposed direct form II step over vectors of sections, the reference's
// arithmetic lane by lane; the masked form keeps the state in the lanes `on` leaves out.
template <class B> struct TdfStage
{
  B b0, b1, b2, a1, a2, z1, z2;
  B Run(B x)
  {
    const B y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  template <class Mask> B Run(B x, Mask on)
  {
    const B s1 = z1, s2 = z2;
    const B y = Run(x);
    z1 = xsimd::select(on, z1, s1);
    z2 = xsimd::select(on, z2, s2);
    return y;
  }
};

template <class Arch> struct GlueBlockKernel
{
  using B = xsimd::batch<double, Arch>;
  static constexpr int kW = static_cast<int>(B::size);
  static constexpr int kChunk = GlueScratch::kFrames;
  static constexpr double kDbToLn = 0.11512925464970228420; // ln(10) / 20
  static constexpr double kLnToDb = 8.68588963806503655302; // 20 / ln(10)
  static constexpr double kIdleAmount = 0.05;

  using Scratch = GlueScratch;
  static_assert(kChunk % kW == 0);

  static double Max(double a, double b) { return a < b ? b : a; } // std::max(a, b)
  static double Min(double a, double b) { return b < a ? b : a; } // std::min(a, b)

  // The vector exp and log take their arguments only inside these bounds, so that a
  // non-finite or huge sample gives defined arithmetic (the exp converts to integers)
  // and the output guard the rest. The results of finite arguments are unchanged: the
  // exp gives 0 at and below -708.4 and infinity from 709.8 up, and levels lie in
  // [1e-30, DBL_MAX]. The maximum comes first, as x86 gives its second operand for NaN.
  static B ExpDomain(B x) { return xsimd::min(xsimd::max(x, B(-1000.0)), B(1000.0)); }
  static B LogDomain(B x)
  {
    return xsimd::min(xsimd::max(x, B(std::numeric_limits<double>::min())), B(std::numeric_limits<double>::max()));
  }

  // ---- crossover: both cuts, both channels, as lanes [channel][slot] -------
  // Stage sections by slot; -1 is a pass-through lane whose output is unused.
  static constexpr int kStages = 5;
  static constexpr int kStageSection[kStages][2] = {{0, 2}, {1, 3}, {8, 4}, {-1, 6}, {5, 7}};

  template <class V, int C> struct Crossover
  {
    // Lanes beyond the channels' (mono in wide registers) pass zeros through.
    static constexpr int kLanes = 2 * C > static_cast<int>(V::size) ? 2 * C : static_cast<int>(V::size);
    static constexpr int kNb = kLanes / static_cast<int>(V::size);
    static_assert(kNb * static_cast<int>(V::size) == kLanes);
    alignas(64) double b0[kStages][kLanes], b1[kStages][kLanes], b2[kStages][kLanes], a1[kStages][kLanes],
      a2[kStages][kLanes], z1[kStages][kLanes], z2[kStages][kLanes];

    void Load(const ThreeWayCrossover* x)
    {
      for (int s = 0; s < kStages; ++s)
        for (int lane = 2 * C; lane < kLanes; ++lane)
        {
          b0[s][lane] = 1.0;
          b1[s][lane] = b2[s][lane] = a1[s][lane] = a2[s][lane] = z1[s][lane] = z2[s][lane] = 0.0;
        }
      for (int s = 0; s < kStages; ++s)
        for (int c = 0; c < C; ++c)
          for (int slot = 0; slot < 2; ++slot)
          {
            const int id = kStageSection[s][slot];
            const int lane = c * 2 + slot;
            const BiquadSection q = id < 0 ? BiquadSection() : x[c].sections[id];
            b0[s][lane] = q.b0;
            b1[s][lane] = q.b1;
            b2[s][lane] = q.b2;
            a1[s][lane] = q.a1;
            a2[s][lane] = q.a2;
            z1[s][lane] = q.z1;
            z2[s][lane] = q.z2;
          }
    }

    void Store(ThreeWayCrossover* x) const
    {
      for (int s = 0; s < kStages; ++s)
        for (int c = 0; c < C; ++c)
          for (int slot = 0; slot < 2; ++slot)
          {
            const int id = kStageSection[s][slot];
            if (id < 0)
              continue;
            const int lane = c * 2 + slot;
            x[c].sections[id].z1 = z1[s][lane];
            x[c].sections[id].z2 = z2[s][lane];
          }
    }

    using Stage = TdfStage<V>;

    // Splits frames 0..n-1 of x[c] into out[c][band].
    void Run(const double (&x)[2][GlueScratch::kFrames], double (&out)[2][kGlueBands][GlueScratch::kFrames], int n)
    {
      Stage st[kStages][kNb];
      for (int s = 0; s < kStages; ++s)
        for (int k = 0; k < kNb; ++k)
        {
          const int o = k * static_cast<int>(V::size);
          st[s][k] = {V::load_aligned(&b0[s][o]), V::load_aligned(&b1[s][o]), V::load_aligned(&b2[s][o]),
                      V::load_aligned(&a1[s][o]), V::load_aligned(&a2[s][o]), V::load_aligned(&z1[s][o]),
                      V::load_aligned(&z2[s][o])};
        }
      // The recursion loop keeps to registers and whole-vector stores; the
      // lanes are sorted into bands after it.
      alignas(64) double in[GlueScratch::kFrames][kLanes], cOut[GlueScratch::kFrames][kLanes],
        dOut[GlueScratch::kFrames][kLanes];
      for (int i = 0; i < n; ++i)
      {
        for (int c = 0; c < C; ++c)
          in[i][2 * c] = in[i][2 * c + 1] = x[c][i];
        for (int lane = 2 * C; lane < kLanes; ++lane)
          in[i][lane] = 0.0;
      }
      for (int i = 0; i < n; ++i)
      {
        for (int k = 0; k < kNb; ++k)
        {
          const int o = k * static_cast<int>(V::size);
          const V b = st[1][k].Run(st[0][k].Run(V::load_aligned(&in[i][o]))); // [low', h]
          const V c8 = st[2][k].Run(b);                                       // [low, mid']
          const V e = st[3][k].Run(b);                                        // [-, high']
          const V d = st[4][k].Run(xsimd::zip_hi(c8, e));                     // [mid, high]
          c8.store_aligned(&cOut[i][o]);
          d.store_aligned(&dOut[i][o]);
        }
      }
      for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
        {
          out[c][0][i] = cOut[i][2 * c];
          out[c][1][i] = dOut[i][2 * c];
          out[c][2][i] = dOut[i][2 * c + 1];
        }
      for (int s = 0; s < kStages; ++s)
        for (int k = 0; k < kNb; ++k)
        {
          const int o = k * static_cast<int>(V::size);
          st[s][k].z1.store_aligned(&z1[s][o]);
          st[s][k].z2.store_aligned(&z2[s][o]);
        }
    }
  };

  // ---- detector: side-chain shelf, mean square, its rise/fall, level, peak hold
  // Frame by frame with the three bands side by side, so that their chains
  // overlap; each keeps the reference's arithmetic.
  struct Detector
  {
    double z1[kGlueBands], z2[kGlueBands], ms[kGlueBands], msSmoothed[kGlueBands], peak[kGlueBands];

    void Load(const GlueProcessor& g)
    {
      for (int b = 0; b < kGlueBands; ++b)
      {
        z1[b] = g.sideChain[b].z1;
        z2[b] = g.sideChain[b].z2;
        ms[b] = g.bands[b].ms;
        msSmoothed[b] = g.bands[b].msSmoothed;
        peak[b] = g.bands[b].peak;
      }
    }

    void Store(GlueProcessor& g) const
    {
      for (int b = 0; b < kGlueBands; ++b)
      {
        g.sideChain[b].z1 = z1[b];
        g.sideChain[b].z2 = z2[b];
        g.bands[b].ms = ms[b];
        g.bands[b].msSmoothed = msSmoothed[b];
        g.bands[b].peak = peak[b];
      }
    }

    // Frame i: the bands' mid signals d in, their levels to level[band][i].
    void Frame(const GlueProcessor& g, int i, const double (&mid)[kGlueBands],
               double (&level)[kGlueBands][GlueScratch::kFrames])
    {
      for (int b = 0; b < kGlueBands; ++b)
      {
        const GlueBandConfig& c = g.config[b];
        double d = mid[b];
        if (c.useSideChain)
        {
          const BiquadSection& sc = g.sideChain[b];
          const double y = sc.b0 * d + z1[b];
          z1[b] = sc.b1 * d - sc.a1 * y + z2[b];
          z2[b] = sc.b2 * d - sc.a2 * y;
          d = y;
        }
        double v = std::fabs(d);
        if (c.useRms)
        {
          ms[b] += (d * d - ms[b]) * c.rmsCoef;
          double m = ms[b];
          if (c.useRiseFall)
          {
            msSmoothed[b] += (ms[b] - msSmoothed[b]) * (ms[b] > msSmoothed[b] ? c.riseCoef : c.fallCoef);
            m = msSmoothed[b];
          }
          v = std::sqrt(2.0 * m);
        }
        if (c.usePeak)
          v = peak[b] = Max(c.peakDecay * peak[b], v);
        level[b][i] = v;
      }
    }
  };

  // ---- crossover as a wavefront (eight lanes; four lanes, mono) -----------
  // The nine sections of a channel chain four deep (cut 1, cut 2, the high split
  // and the phase match, the last cut). Consecutive depths share a vector, each
  // a frame behind the one before: at step t a lane of depth k filters frame
  // t - k. A chunk of n frames takes n + 3 steps; in the first and last three a
  // lane whose frame is outside the chunk keeps its state. Every lane is the
  // reference's section in its arithmetic.
  template <int C> struct Wavefront
  {
    static_assert(kW == 8 || (kW == 4 && C == 1));
    using U = xsimd::batch<uint64_t, Arch>;
    static constexpr bool kNarrow = kW == 4; // mono in four lanes
    static constexpr int kVectors = C == 2 || kNarrow ? 3 : 2;
    static constexpr int kDepth = 3; // the deepest lane's delay
    // Per vector and lane: the section (-1: a pass-through whose output is unused),
    // the channel and the delay. Stereo: [cut 1 L, R | cut 2 L, R], [phase match and
    // the split's low-pass L, R | the split's high-pass L, R], [last cut L, R]; mono:
    // [cut 1 | cut 2 | phase match, low-pass | high-pass], [last cut]; mono in four
    // lanes: [cut 1 | cut 2], [phase match, low-pass | high-pass], [last cut]. A pair
    // is the low and the high path of a cut.
    static constexpr int Section(int v, int lane)
    {
      constexpr int stereo[3][8] = {{0, 2, 0, 2, 1, 3, 1, 3}, {8, 4, 8, 4, -1, 6, -1, 6}, {5, 7, 5, 7, -1, -1, -1, -1}};
      constexpr int mono[2][8] = {{0, 2, 1, 3, 8, 4, -1, 6}, {5, 7, -1, -1, -1, -1, -1, -1}};
      constexpr int narrow[3][4] = {{0, 2, 1, 3}, {8, 4, -1, 6}, {5, 7, -1, -1}};
      return kNarrow ? narrow[v][lane] : (C == 2 ? stereo[v][lane] : mono[v][lane]);
    }
    static constexpr int ChannelOf(int lane) { return C == 2 ? (lane / 2) % 2 : 0; }
    static constexpr int Delay(int v, int lane)
    {
      if (kNarrow)
        return v == 0 ? (lane < 2 ? 0 : 1) : v + 1;
      if (C == 2)
        return v == 0 ? (lane < 4 ? 0 : 1) : v + 1;
      return v == 0 ? (lane < 2 ? 0 : (lane < 4 ? 1 : 2)) : 3;
    }

    alignas(64) double b0[kVectors][kW], b1[kVectors][kW], b2[kVectors][kW], a1[kVectors][kW], a2[kVectors][kW],
      z1[kVectors][kW], z2[kVectors][kW], delay[kVectors][kW];

    void Load(const ThreeWayCrossover* x)
    {
      for (int v = 0; v < kVectors; ++v)
        for (int lane = 0; lane < kW; ++lane)
        {
          const int id = Section(v, lane);
          const BiquadSection q = id < 0 ? BiquadSection() : x[ChannelOf(lane)].sections[id];
          b0[v][lane] = q.b0;
          b1[v][lane] = q.b1;
          b2[v][lane] = q.b2;
          a1[v][lane] = q.a1;
          a2[v][lane] = q.a2;
          z1[v][lane] = q.z1;
          z2[v][lane] = q.z2;
          delay[v][lane] = Delay(v, lane);
        }
    }

    void Store(ThreeWayCrossover* x) const
    {
      for (int v = 0; v < kVectors; ++v)
        for (int lane = 0; lane < kW; ++lane)
          if (const int id = Section(v, lane); id >= 0)
          {
            x[ChannelOf(lane)].sections[id].z1 = z1[v][lane];
            x[ChannelOf(lane)].sections[id].z2 = z2[v][lane];
          }
    }

    using Stage = TdfStage<B>;

    template <uint64_t... I> static B Swizzle(B x) { return xsimd::swizzle(x, xsimd::batch_constant<U, I...>{}); }

    // Splits frames 0..n-1 of x[c] into out[c][band] and runs the detector over
    // them: frame f as soon as its bands are out (after step f + 3), so that the
    // detector's recursions overlap the crossover's.
    void Run(const double (&x)[2][GlueScratch::kFrames], double (&out)[2][kGlueBands][GlueScratch::kFrames], int n,
             const GlueProcessor& g, Detector& det, double (&level)[kGlueBands][GlueScratch::kFrames])
    {
      Stage st[kVectors];
      B lag[kVectors];
      for (int v = 0; v < kVectors; ++v)
      {
        st[v] = {B::load_aligned(b0[v]), B::load_aligned(b1[v]), B::load_aligned(b2[v]), B::load_aligned(a1[v]),
                 B::load_aligned(a2[v]), B::load_aligned(z1[v]), B::load_aligned(z2[v])};
        lag[v] = B::load_aligned(delay[v]);
      }
      alignas(64) static constexpr double kLane[8] = {0, 1, 2, 3, 4, 5, 6, 7};
      const B lane = B::load_aligned(kLane);
      const auto fresh = lane < B(C == 2 ? 4.0 : 2.0); // the lanes of depth 0
      const auto left = lane < B(2.0);
      alignas(64) double lowOut[GlueScratch::kFrames + kDepth][kW], lastOut[GlueScratch::kFrames + kDepth][kW];
      B prevP(0.0), prevQ(0.0);
      auto step = [&](int t, auto masked) {
        const int f = t < n ? t : n - 1; // frames past the chunk feed masked lanes only
        const B tv(static_cast<double>(t)), nv(static_cast<double>(n));
        auto run = [&](int v, B in) -> B {
          if constexpr (decltype(masked)::value)
            return st[v].Run(in, (tv - lag[v] >= B(0.0)) & (tv - lag[v] < nv));
          return st[v].Run(in);
        };
        B p, r;
        if constexpr (kNarrow)
        {
          p = run(0, xsimd::select(fresh, B(x[0][f]), Swizzle<0, 0, 0, 1>(prevP)));
          const B q = run(1, Swizzle<2, 3, 2, 3>(prevP));
          r = run(2, Swizzle<1, 3, 1, 3>(prevQ));
          q.store_aligned(lowOut[t]);
          prevQ = q;
        }
        else if constexpr (C == 2)
        {
          p = run(0, xsimd::select(fresh, xsimd::select(left, B(x[0][f]), B(x[1][f])),
                                   Swizzle<0, 0, 0, 0, 0, 1, 2, 3>(prevP)));
          const B q = run(1, Swizzle<4, 5, 6, 7, 4, 5, 6, 7>(prevP));
          r = run(2, Swizzle<1, 5, 3, 7, 1, 5, 3, 7>(prevQ));
          q.store_aligned(lowOut[t]);
          prevQ = q;
        }
        else
        {
          p = run(0, xsimd::select(fresh, B(x[0][f]), Swizzle<0, 0, 0, 1, 2, 3, 2, 3>(prevP)));
          r = run(1, Swizzle<5, 7, 5, 7, 5, 7, 5, 7>(prevP));
          p.store_aligned(lowOut[t]);
        }
        r.store_aligned(lastOut[t]);
        prevP = p;
      };
      // Low from the phase match (depth 2), mid and high from the last cut (depth 3).
      constexpr int kLowLane[2] = {C == 2 || kNarrow ? 0 : 4, 2};
      constexpr int kRight = C == 2 ? 1 : 0;
      int detected = 0;
      auto detect = [&](int f) {
        const double mid[kGlueBands] = {
          (lowOut[f + 2][kLowLane[0]] + lowOut[f + 2][kLowLane[kRight]]) * 0.5,
          (lastOut[f + 3][0] + lastOut[f + 3][2 * kRight]) * 0.5,
          (lastOut[f + 3][1] + lastOut[f + 3][2 * kRight + 1]) * 0.5,
        };
        det.Frame(g, f, mid, level);
        detected = f + 1;
      };
      const int steps = n + kDepth;
      const int head = Min(kDepth, steps), tailFrom = Max(kDepth, n);
      int t = 0;
      for (; t < head; ++t)
        step(t, std::true_type{});
      for (; t < n; ++t)
      {
        step(t, std::false_type{});
        if (t > kDepth)
          detect(t - kDepth - 1);
      }
      for (t = Max(t, tailFrom); t < steps; ++t)
      {
        step(t, std::true_type{});
        if (t > kDepth)
          detect(t - kDepth - 1);
      }
      while (detected < n)
        detect(detected);
      for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
        {
          out[c][0][i] = lowOut[i + 2][kLowLane[c]];
          out[c][1][i] = lastOut[i + 3][2 * c];
          out[c][2][i] = lastOut[i + 3][2 * c + 1];
        }
      for (int v = 0; v < kVectors; ++v)
      {
        st[v].z1.store_aligned(z1[v]);
        st[v].z2.store_aligned(z2[v]);
      }
    }
  };

  // u + mix (p(c) - u) as GlueSaturate, lane by lane.
  static B Saturate(B u, B mix, double clampLevel, double cubic, double quintic)
  {
    const B cl(clampLevel);
    const B c = xsimd::select(u > cl, cl, xsimd::select(u < -cl, -cl, u));
    const B c2 = c * c;
    const B p = c - B(cubic) * c2 * c + B(quintic) * c2 * c2 * c;
    const B lin = xsimd::select(mix >= B(1.0), c, u);
    return lin + mix * (p - lin);
  }

  // Frames 0..n-1 of one chunk; s.x and s.wet are filled.
  // `x`: the crossover in lanes, loaded for the block (its coefficients hold for it).
  template <int C> static constexpr bool kWaveOf = kW == 8 || (kW == 4 && C == 1);
  template <int C> using Split = std::conditional_t<kWaveOf<C>, Wavefront<C>, Crossover<B, C>>;

  // Names this build's lane layout for C channels in GlueProcessor::crossoverLanesFor.
  template <int C> static inline const char kLanesTag = 0;

  template <int C> static void RunChunk(GlueProcessor& g, Scratch& s, Split<C>& x, int n)
  {
    constexpr bool kStereo = C == 2;
    const int ch1 = kStereo ? 1 : 0;
    const int padded = (n + kW - 1) / kW * kW;

    {
      Detector det;
      det.Load(g);
      if constexpr (kWaveOf<C>)
        x.Run(s.x, s.band, n, g, det, s.level);
      else
      {
        x.Run(s.x, s.band, n);
        for (int i = 0; i < n; ++i)
        {
          const double mid[kGlueBands] = {(s.band[0][0][i] + s.band[ch1][0][i]) * 0.5,
                                          (s.band[0][1][i] + s.band[ch1][1][i]) * 0.5,
                                          (s.band[0][2][i] + s.band[ch1][2][i]) * 0.5};
          det.Frame(g, i, mid, s.level);
        }
      }
      det.Store(g);
    }

    // Gain computer: level in dB over the knee, times the slope.
    for (int b = 0; b < kGlueBands; ++b)
    {
      const GlueBand& band = g.bands[b];
      double* v = s.level[b];
      const B thr(band.thresholdDb), k(band.kneeDb), slope(band.slope);
      for (int i = 0; i < padded; i += kW)
      {
        const B over = B(kLnToDb) * xsimd::log(LogDomain(B::load_aligned(v + i) + B(1e-30))) - thr;
        B y;
        if (band.kneeDb <= 0.0)
          y = xsimd::select(B(0.0) < over, over, B(0.0));
        else
        {
          const B q = (over + B(0.5) * k) * (over + B(0.5) * k) / (B(2.0) * k);
          y = xsimd::select(B(2.0) * over < -k, B(0.0), xsimd::select(B(2.0) * over > k, over, q));
        }
        (-slope * y).store_aligned(v + i);
      }
    }

    // Reduction smoothing, then the band settings' smoothing. A setting whose
    // step leaves it unchanged stays so while its target holds (the step is a
    // function of the two alone), so its frames are filled with it.
    {
      double grDb[kGlueBands];
      for (int b = 0; b < kGlueBands; ++b)
        grDb[b] = g.bands[b].grDb;
      for (int i = 0; i < n; ++i)
        for (int b = 0; b < kGlueBands; ++b)
        {
          const GlueBandConfig& c = g.config[b];
          const double target = s.level[b][i];
          grDb[b] += (target - grDb[b]) * (grDb[b] > target ? c.attackCoef : c.releaseCoef);
          s.gr[b][i] = grDb[b];
        }
      for (int b = 0; b < kGlueBands; ++b)
        g.bands[b].grDb = grDb[b];

      const double sm = g.bandSmoothing;
      for (int b = 0; b < kGlueBands; ++b)
      {
        GlueBand& band = g.bands[b];
        double gain = band.gain, mix = band.saturationMix, side = band.side;
        const bool steady = gain + (band.gainTarget - gain) * sm == gain &&
                            mix + (band.saturationMixTarget - mix) * sm == mix &&
                            side + (band.sideTarget - side) * sm == side;
        if (steady)
        {
          std::fill(s.gain[b], s.gain[b] + padded, gain);
          std::fill(s.mix[b], s.mix[b] + padded, mix);
          std::fill(s.side[b], s.side[b] + padded, side);
          continue;
        }
        for (int i = 0; i < n; ++i)
        {
          gain += (band.gainTarget - gain) * sm;
          mix += (band.saturationMixTarget - mix) * sm;
          side += (band.sideTarget - side) * sm;
          s.gain[b][i] = gain;
          s.mix[b][i] = mix;
          s.side[b][i] = side;
        }
        band.gain = gain;
        band.saturationMix = mix;
        band.side = side;
      }
    }

    // Gains, saturation, band sums and the wet mix.
    for (int i = 0; i < padded; i += kW)
    {
      B sumL(0.0), sumR(0.0);
      for (int b = 0; b < kGlueBands; ++b)
      {
        const GlueBandTuning& t = g.tuning.band[b];
        const double cl = g.config[b].clampLevel;
        const B gb = xsimd::exp(ExpDomain(B::load_aligned(s.gr[b] + i) * B(kDbToLn))) * B::load_aligned(s.gain[b] + i);
        const B mix = B::load_aligned(s.mix[b] + i);
        const B yl = Saturate(B::load_aligned(s.band[0][b] + i) * gb, mix, cl, t.satCubic, t.satQuintic);
        if constexpr (kStereo)
        {
          const B yr = Saturate(B::load_aligned(s.band[1][b] + i) * gb, mix, cl, t.satCubic, t.satQuintic);
          const B m = (yl + yr) * B(0.5);
          const B sd = (yl - yr) * B(0.5) * B::load_aligned(s.side[b] + i);
          sumL += m + sd;
          sumR += m - sd;
        }
        else
          sumL += yl;
      }
      const B wet = B::load_aligned(s.wet + i);
      const B x0 = B::load_aligned(s.x[0] + i);
      (x0 + (sumL - x0) * wet).store_aligned(s.x[0] + i);
      if constexpr (kStereo)
      {
        const B x1 = B::load_aligned(s.x[1] + i);
        (x1 + (sumR - x1) * wet).store_aligned(s.x[1] + i);
      }
    }
  }

  // The block after the idle checks; as the reference's frame loop.
  template <int C> static void RunBlock(GlueProcessor& g, double* const* data, int frames)
  {
    Scratch& s = g.scratch;
    double* out[2] = {data[0], data[C - 1]};
    // Only this architecture's batches: no inline function is shared with another build.
    // The lanes stay in the processor between blocks, so that a block does not
    // gather them afresh: they are loaded again only after something other than
    // this build and layout (a design, a clear, another kernel) has set the crossover.
    static_assert(std::is_trivially_copyable_v<Split<C>> && sizeof(Split<C>) <= sizeof(g.crossoverLanes) &&
                  static_cast<int>(alignof(Split<C>)) <= GlueProcessor::kLanesAlign);
    Split<C>* lanes;
    if (g.crossoverLanesFor == &kLanesTag<C>)
      lanes = std::launder(reinterpret_cast<Split<C>*>(g.crossoverLanes));
    else
    {
      lanes = new (g.crossoverLanes) Split<C>;
      lanes->Load(g.crossover);
      g.crossoverLanesFor = &kLanesTag<C>;
    }
    Split<C>& x = *lanes;
    for (int n0 = 0; n0 < frames;)
    {
      if (g.tick == 0)
        g.UpdateBandSettings();
      const int len = Min(frames - n0, kChunk - g.tick);
      g.tick = (g.tick + len) % kChunk;
      int n = len;
      bool goIdle = false;
      // Settled (the amount's step leaves it, fully wet, not fading out): the
      // frames' steps would change nothing.
      const bool settled =
        g.amountTarget > 0.0 && g.wet == 1.0 && g.amount + (g.amountTarget - g.amount) * g.amountSmoothing == g.amount;
      if (settled)
        std::fill(s.wet, s.wet + len, 1.0);
      for (int i = 0; i < (settled ? 0 : len); ++i)
      {
        g.amount += (g.amountTarget - g.amount) * g.amountSmoothing;
        if (g.amountTarget <= 0.0 && g.amount < kIdleAmount)
        {
          g.wet = Max(0.0, g.wet - g.wetStep);
          if (g.wet <= 0.0)
          {
            n = i;
            goIdle = true;
            break;
          }
        }
        else
          g.wet = Min(1.0, g.wet + g.wetStep);
        s.wet[i] = g.wet;
      }
      for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
          s.x[c][i] = out[c][n0 + i];
      if (n > 0)
        RunChunk<C>(g, s, x, n);
      for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
          out[c][n0 + i] = s.x[c][i];
      if (goIdle)
      {
        g.idle = true;
        break;
      }
      n0 += len;
    }
    x.Store(g.crossover);
  }

  static void Run(GlueProcessor& g, double* const* data, int frames)
  {
    if (g.channels == 2)
      RunBlock<2>(g, data, frames);
    else
      RunBlock<1>(g, data, frames);
  }
};
