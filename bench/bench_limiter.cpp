// Limiter throughput: stereo, 256-frame blocks (BM_Limiter_32_frames: 32), each
// way of working, at 48 and 192 kHz, each build of the loops the processor runs
// (kernel 0 reference, 1 baseline, 2 AVX2). items/s counts samples (frames x channels); "realtime" is seconds
// of audio processed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/Limiter.h"

namespace {

constexpr int kChannels = 2;

// way: 0 plain (zero-latency), 1 True Peak, 2 Hi-Quality, 3 the stage off (Hi-Quality's
// delay line alone).
void RunLimiter(benchmark::State& state, const int frames)
{
  const int way = static_cast<int>(state.range(0));
  const double fs = static_cast<double>(state.range(1));
  const auto kernel = static_cast<DspKernel>(state.range(2));
  if (!DspKernelAvailable(kernel))
  {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  Limiter lim;
  lim.SetKernel(kernel);
  LimiterSettings s;
  s.thresholdDb = -8.f;
  s.ceilingDb = -1.f;
  s.truePeak = way == 1;
  s.hiQuality = way >= 2;
  lim.ApplySettings(s);
  lim.Prepare(fs);

  // A few seconds of loud programme-like material: two tones and noise.
  const int length = 1 << 16;
  std::vector<double> source[kChannels];
  uint32_t seed = 1u;
  for (int c = 0; c < kChannels; ++c)
  {
    source[c].resize(length);
    for (int i = 0; i < length; ++i)
    {
      seed = seed * 1664525u + 1013904223u;
      const double noise = (seed >> 8) / 8388608.0 - 1.0;
      source[c][i] = 0.6 * std::sin(0.013 * i * (c + 1)) + 0.3 * std::sin(0.41 * i) + 0.2 * noise;
    }
  }
  std::vector<double> buf[kChannels] = {std::vector<double>(frames), std::vector<double>(frames)};
  double* ch[kChannels] = {buf[0].data(), buf[1].data()};
  std::vector<double> dry[kChannels] = {std::vector<double>(frames), std::vector<double>(frames)};
  double* dryCh[kChannels] = {dry[0].data(), dry[1].data()};

  int offset = 0;
  for (auto _ : state)
  {
    for (int c = 0; c < kChannels; ++c)
      for (int i = 0; i < frames; ++i)
        buf[c][i] = source[c][offset + i];
    offset = (offset + frames) % (length - frames);
    lim.SetMeterOn(true);
    if (way == 3)
      lim.ProcessInactive(ch, ch, kChannels, frames, dryCh);
    else
      lim.Process(ch, ch, kChannels, frames, dryCh);
    benchmark::DoNotOptimize(buf[0].data());
    benchmark::DoNotOptimize(buf[1].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames * kChannels);
  state.counters["realtime"] =
    benchmark::Counter(static_cast<double>(state.iterations()) * frames / fs, benchmark::Counter::kIsRate);
}

void BM_Limiter(benchmark::State& state) { RunLimiter(state, 256); }
void BM_Limiter_32_frames(benchmark::State& state) { RunLimiter(state, 32); }

void Ways(benchmark::internal::Benchmark* b)
{
  b->ArgNames({"way", "fs", "kernel"});
  for (int way = 0; way < 4; ++way)
    for (int fs : {48000, 192000})
      for (int kernel = 0; kernel < kNumDspKernels; ++kernel)
        b->Args({way, fs, kernel});
}

BENCHMARK(BM_Limiter)->Apply(Ways);
BENCHMARK(BM_Limiter_32_frames)->Apply(Ways);

} // namespace
