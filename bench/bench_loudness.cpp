// Loudness meter: 48 kHz stereo, 256-frame blocks, each loop (kernel 0 the
// per-sample reference; 1 and 2 the block loop, which is the same in both builds).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/LoudnessMeter.h"

static void BM_LoudnessMeter(benchmark::State& state)
{
  const auto kernel = static_cast<DspKernel>(state.range(0));
  if (!DspKernelAvailable(kernel))
  {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  LoudnessMeter m;
  m.SetKernel(kernel);
  m.Prepare(48000.0);
  std::vector<double> l(256), r(256);
  for (int i = 0; i < 256; ++i)
    l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = 0.3 * std::sin(0.07 * i);
  const double* ch[2] = {l.data(), r.data()};
  for (auto _ : state)
    benchmark::DoNotOptimize(m.Process(ch, 2, 256));
  state.SetItemsProcessed(state.iterations() * 256);
  state.counters["realtime_factor"] =
    benchmark::Counter(256.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoudnessMeter)->ArgName("kernel")->DenseRange(0, kNumDspKernels - 1);
