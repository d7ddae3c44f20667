// Whole chain through the VST3 interface: the built bundle loaded as a host loads
// it, 48 kHz stereo, 256-frame float32 blocks of the demo material. items/s counts
// frames; "realtime" is audio seconds processed per second.
#include "tools/host/VstHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kFrames = 256;

struct Settings
{
  bool hiQuality = false;
  bool truePeak = false;
  bool levelMatch = false;
};

vsthost::Module* SharedModule()
{
  static std::unique_ptr<vsthost::Module> module = [] {
    std::string err;
    auto m = vsthost::Module::Load(ULVANTO_BUNDLE_PATH, err);
    if (!m)
      std::fprintf(stderr, "%s\n", err.c_str());
    return m;
  }();
  return module.get();
}

const std::vector<std::vector<float>>& Demo()
{
  static const auto demo = vsthost::MakeDemoSignal(kRate, 10.0, 2);
  return demo;
}

void Set(vsthost::Plugin& p, const char* title, double plain)
{
  const auto id = static_cast<uint32_t>(p.ParamIdByTitle(title));
  const double n = p.PlainToNormalized(id, plain);
  p.Controller()->setParamNormalized(id, n);
  p.QueueParam(id, n);
}

void BM_Chain(benchmark::State& state, Settings s)
{
  vsthost::Module* module = SharedModule();
  std::string err;
  auto p = module ? vsthost::Plugin::Create(*module, err) : nullptr;
  if (!p)
  {
    state.SkipWithError(module ? err.c_str() : "bundle not loaded");
    return;
  }
  Set(*p, "Limiter Hi-Quality", s.hiQuality ? 1 : 0);
  Set(*p, "Limiter True Peak", s.truePeak ? 1 : 0);
  Set(*p, "Level Match", s.levelMatch ? 1 : 0);
  vsthost::ProcessConfig cfg;
  cfg.sampleRate = kRate;
  cfg.maxBlock = kFrames;
  cfg.channels = 2;
  if (!p->Setup(cfg))
  {
    state.SkipWithError("setup refused");
    return;
  }
  // Deliver the queued settings once, then drive the processor with a fixed
  // ProcessData as a host's audio thread does.
  std::vector<std::vector<float>> in(2, std::vector<float>(kFrames)), out = in;
  p->Process(in, out, kFrames);

  const auto& demo = Demo();
  const int length = static_cast<int>(demo[0].size()) / kFrames * kFrames;
  float* inPtr[2] = {nullptr, nullptr};
  float* outPtr[2] = {out[0].data(), out[1].data()};
  Steinberg::Vst::AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = 2;
  inBus.channelBuffers32 = inPtr;
  outBus.channelBuffers32 = outPtr;
  Steinberg::Vst::ProcessData data{};
  data.processMode = Steinberg::Vst::kRealtime;
  data.symbolicSampleSize = Steinberg::Vst::kSample32;
  data.numSamples = kFrames;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;

  int pos = 0;
  for (auto _ : state)
  {
    for (int c = 0; c < 2; ++c)
      inPtr[c] = const_cast<float*>(demo[static_cast<size_t>(c)].data()) + pos;
    if (p->ProcessRaw(data) != Steinberg::kResultOk)
    {
      state.SkipWithError("process refused");
      break;
    }
    benchmark::DoNotOptimize(outPtr[0][0]);
    benchmark::ClobberMemory();
    pos = (pos + kFrames) % length;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
  state.counters["realtime"] =
    benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE(BM_Chain, default, Settings{false, false, false});
BENCHMARK_CAPTURE(BM_Chain, hi_quality, Settings{true, false, false});
BENCHMARK_CAPTURE(BM_Chain, true_peak, Settings{false, true, false});
BENCHMARK_CAPTURE(BM_Chain, default_level_match, Settings{false, false, true});
BENCHMARK_CAPTURE(BM_Chain, hi_quality_level_match, Settings{true, false, true});
BENCHMARK_CAPTURE(BM_Chain, true_peak_level_match, Settings{false, true, true});
