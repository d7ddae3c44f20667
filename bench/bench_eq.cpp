// Three-band EQ throughput: stereo, 256-frame blocks. items/s counts samples
// (frames x channels); "realtime" is audio seconds processed per second.
#include "dsp/ThreeBandEq.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {
constexpr int kFrames = 256;

void FlushDenormals()
{
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}

// mode 0: all bands at 0 dB; 1: all bands boosted and settled; 2: all bands
// gliding (targets flip every block, so each band is redesigned every tick).
void BM_ThreeBandEq(benchmark::State& state)
{
  FlushDenormals();
  const double fs = static_cast<double>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  ThreeBandEq eq;
  if (mode != 0)
  {
    eq.SetBandTargetDb(0, 4.0);
    eq.SetBandTargetDb(1, -3.0);
    eq.SetBandTargetDb(2, 2.5);
  }
  eq.Prepare(fs, 2);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-0.5, 0.5);
  std::vector<double> in(2 * kFrames), buf(2 * kFrames);
  for (auto& v : in)
    v = d(rng);
  double* ch[2] = {buf.data(), buf.data() + kFrames};
  bool flip = false;
  for (auto _ : state)
  {
    if (mode == 2)
    {
      flip = !flip;
      eq.SetBandTargetDb(0, flip ? 6.0 : -6.0);
      eq.SetBandTargetDb(1, flip ? -4.0 : 4.0);
      eq.SetBandTargetDb(2, flip ? 5.0 : -5.0);
    }
    std::memcpy(buf.data(), in.data(), in.size() * sizeof(double));
    eq.Process(ch, kFrames);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames * 2);
  state.counters["realtime"] =
    benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / fs, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_ThreeBandEq)->ArgNames({"rate", "mode"})->ArgsProduct({{44100, 48000, 96000}, {0, 1, 2}});
