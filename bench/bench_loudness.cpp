// Loudness meter: 48 kHz stereo, 256-frame blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/dsp/LoudnessMeter.h"

static void BM_LoudnessMeter(benchmark::State& state)
{
  LoudnessMeter m;
  m.Prepare(48000.0);
  std::vector<double> l(256), r(256);
  // Both channels hold the same sine, about 535 Hz at 48 kHz. Process takes const pointers, so the
  // block is filled once and reused.
  for (int i = 0; i < 256; ++i)
    l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = 0.3 * std::sin(0.07 * i);
  const double* ch[2] = {l.data(), r.data()};
  for (auto _ : state)
    benchmark::DoNotOptimize(m.Process(ch, 2, 256));
  state.SetItemsProcessed(state.iterations() * 256);
  // This counter type multiplies by the iteration count itself, so the value is one block's
  // duration.
  state.counters["realtime_factor"] =
    benchmark::Counter(256.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoudnessMeter);
