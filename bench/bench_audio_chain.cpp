// The audio chain on its own, without the plug-in or the SDK around it: 48 kHz
// stereo, 256-frame blocks of music-like material. items/s counts frames;
// "realtime" is audio seconds processed per second.
#include "chain/AudioChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {
constexpr double kRate = 48000.0;
constexpr int kFrames = 256;
constexpr double kPi = 3.14159265358979323846;

// Two seconds of a bass line, a chord and noise bursts.
const std::vector<std::vector<double>>& Material()
{
  // Built once, on the first call, and shared by the runs after it, so generating the material
  // stays outside the timed loops.
  static const auto m = [] {
    const int n = static_cast<int>(2 * kRate);
    std::vector<std::vector<double>> s(2, std::vector<double>(static_cast<size_t>(n)));
    unsigned r = 1;
    for (int i = 0; i < n; ++i)
    {
      const double t = i / kRate;
      // Unsigned arithmetic wraps by definition, and the fixed start value gives the same noise on
      // each run.
      r = r * 1664525u + 1013904223u;
      // The top 24 bits scale to [-1, 1). The first 600 of each 12000 samples are loud: 12.5 ms of
      // burst every 250 ms, with quiet noise between.
      const double noise = (static_cast<double>(r >> 8) / 16777216.0 * 2.0 - 1.0) * (i % 12000 < 600 ? 0.5 : 0.02);
      const double tone =
        0.4 * std::sin(2 * kPi * 55 * t) + 0.15 * std::sin(2 * kPi * 440 * t) + 0.1 * std::sin(2 * kPi * 554.37 * t);
      s[0][static_cast<size_t>(i)] = tone + noise;
      // The opposite sign puts the noise in the difference of the channels and leaves the tones
      // common to both.
      s[1][static_cast<size_t>(i)] = tone - noise;
    }
    return s;
  }();
  return m;
}

void BM_AudioChain(benchmark::State& state, bool hiQuality, bool truePeak, bool metering)
{
  ChainSettings s;
  s.values.limiter.ceilingDb = -2.f;
  s.values.limiter.hiQuality = hiQuality;
  s.values.limiter.truePeak = truePeak;
  auto chain = std::make_unique<AudioChain>();
  chain->Prepare(kRate, 2, s);
  const auto& m = Material();
  const size_t n = m[0].size();
  std::vector<double> l(kFrames), r(kFrames);
  size_t pos = 0;
  for (auto _ : state)
  {
    // Process works in place, so the input is copied afresh each time. The 96000 samples are
    // exactly 375 blocks, so the position wraps on a block boundary.
    for (size_t i = 0; i < kFrames; ++i)
    {
      l[i] = m[0][(pos + i) % n];
      r[i] = m[1][(pos + i) % n];
    }
    pos = (pos + kFrames) % n;
    double* ch[2] = {l.data(), r.data()};
    chain->Process(ch, 2, kFrames, true, metering);
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  // 1000 iterations stand for 256000 / 48000 = 5.33 s of audio, which the rate flag divides by the
  // time measured.
  state.counters["realtime"] =
    benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_AudioChain, Default, false, false, false);
BENCHMARK_CAPTURE(BM_AudioChain, HiQuality, true, false, false);
BENCHMARK_CAPTURE(BM_AudioChain, TruePeak, false, true, false);
BENCHMARK_CAPTURE(BM_AudioChain, DefaultMetering, false, false, true);
} // namespace
