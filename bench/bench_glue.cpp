// Glue stage throughput: stereo, 256-frame blocks (BM_GlueProcessor_32_frames:
// 32), each build of the loops the processor runs (kernel 0 reference, 1 baseline,
// 2 AVX2, 3 AVX-512). items/s counts samples (frames x channels); "realtime" is
// audio seconds processed per second.
#include "dsp/GlueProcessor.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {
void FlushDenormals()
{
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}

// Amount in %, Width on; Amount 0 measures the idle pass-through.
void RunGlue(benchmark::State& state, const int frames)
{
  FlushDenormals();
  const double fs = static_cast<double>(state.range(0));
  const auto kernel = static_cast<DspKernel>(state.range(2));
  if (!DspKernelAvailable(kernel))
  {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  GlueProcessor glue;
  glue.SetKernel(kernel);
  glue.SetAmountPercent(static_cast<double>(state.range(1)));
  glue.Prepare(fs, 2);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-0.5, 0.5);
  std::vector<double> in(2 * frames), buf(2 * frames);
  for (auto& v : in)
    v = d(rng);
  double* ch[2] = {buf.data(), buf.data() + frames};
  for (auto _ : state)
  {
    std::memcpy(buf.data(), in.data(), in.size() * sizeof(double));
    glue.Process(ch, frames);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames * 2);
  state.counters["realtime"] =
    benchmark::Counter(static_cast<double>(state.iterations()) * frames / fs, benchmark::Counter::kIsRate);
}
void BM_GlueProcessor(benchmark::State& state) { RunGlue(state, 256); }
void BM_GlueProcessor_32_frames(benchmark::State& state) { RunGlue(state, 32); }
} // namespace

BENCHMARK(BM_GlueProcessor)
  ->ArgNames({"rate", "amount", "kernel"})
  ->ArgsProduct({{44100, 48000, 96000}, {0, 100, 200}, {0, 1, 2, 3}});
BENCHMARK(BM_GlueProcessor_32_frames)
  ->ArgNames({"rate", "amount", "kernel"})
  ->ArgsProduct({{48000}, {100}, {0, 1, 2, 3}});
