// Whole chain through the VST3 interface: the built bundle loaded as a host loads
// it, float32 blocks of the demo material, 48 kHz stereo in 256-frame blocks
// unless the name says otherwise, with the fastest build of the loops the
// processor runs, or the one named (ORVESSA_DSP_KERNEL). items/s counts frames;
// "realtime" is audio seconds processed per second.
#include "tools/host/VstHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
struct Settings
{
  bool hiQuality = false;
  bool truePeak = false;
  bool levelMatch = false;
  bool idle = false; // Amount 0, Limiter Active off
  const char* kernel = "auto";
  double rate = 48000.0;
  int frames = 256;
  int channels = 2;
};

vsthost::Module* SharedModule()
{
  // A failed load is kept too: the message is printed once, and each benchmark that then gets the
  // null pointer skips itself.
  static std::unique_ptr<vsthost::Module> module = [] {
    std::string err;
    auto m = vsthost::Module::Load(ULVANTO_BUNDLE_PATH, err);
    if (!m)
      std::fprintf(stderr, "%s\n", err.c_str());
    return m;
  }();
  return module.get();
}

std::vector<std::vector<float>> Demo(double rate) { return vsthost::MakeDemoSignal(rate, 10.0, 2); }

// Takes the value in the parameter's own units. The controller gets it at once; the processor gets
// it only with a later Process call, so the queue has to be delivered before timing starts.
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
  // The variable is set only around Create, so the choice holds for this instance and doesn't
  // carry over to the next benchmark.
  setenv("ORVESSA_DSP_KERNEL", s.kernel, 1);
  auto p = module ? vsthost::Plugin::Create(*module, err) : nullptr;
  unsetenv("ORVESSA_DSP_KERNEL");
  if (!p)
  {
    state.SkipWithError(module ? err.c_str() : "bundle not loaded");
    return;
  }
  Set(*p, "Limiter Hi-Quality", s.hiQuality ? 1 : 0);
  Set(*p, "Limiter True Peak", s.truePeak ? 1 : 0);
  Set(*p, "Level Match", s.levelMatch ? 1 : 0);
  if (s.idle)
  {
    Set(*p, "Amount", 0);
    Set(*p, "Limiter Active", 0);
  }
  const int kFrames = s.frames;
  const int channels = s.channels;
  vsthost::ProcessConfig cfg;
  cfg.sampleRate = s.rate;
  cfg.maxBlock = kFrames;
  cfg.channels = channels;
  if (!p->Setup(cfg))
  {
    state.SkipWithError("setup refused");
    return;
  }
  // Deliver the queued settings once, then drive the processor with a fixed
  // ProcessData as a host's audio thread does.
  std::vector<std::vector<float>> in(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(kFrames))),
    out = in;
  // Past the glue stage's fade into idle.
  for (int i = 0; i < (s.idle ? static_cast<int>(s.rate) / kFrames : 1); ++i)
    p->Process(in, out, kFrames);

  const auto demo = Demo(s.rate);
  // Rounded down to whole blocks, so that pos + kFrames stays within the signal: 1000 frames in
  // blocks of 256 would give 768, and pos would go 0, 256, 512, 0.
  const int length = static_cast<int>(demo[0].size()) / kFrames * kFrames;
  float* inPtr[2] = {nullptr, nullptr};
  // In mono, channels - 1 is 0 and both entries point at the one buffer, which avoids indexing a
  // second channel that isn't there.
  float* outPtr[2] = {out[0].data(), out[static_cast<size_t>(channels - 1)].data()};
  Steinberg::Vst::AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = channels;
  // The bus keeps the address of the pointer array, not of the samples, so the loop below moves
  // the input just by changing inPtr. In mono the second entry stays null and numChannels keeps it
  // out of use.
  inBus.channelBuffers32 = inPtr;
  outBus.channelBuffers32 = outPtr;
  // Carries no parameter changes, so the timed blocks run with the settings delivered above.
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
    // The input pointers step through the demo signal instead of copying it, which keeps a copy
    // out of the timing. The cast is there because the VST3 buffer type isn't const.
    for (int c = 0; c < channels; ++c)
      inPtr[c] = const_cast<float*>(demo[static_cast<size_t>(c)].data()) + pos;
    if (p->ProcessRaw(data) != Steinberg::kResultOk)
    {
      // After SkipWithError the loop has to be left by hand.
      state.SkipWithError("process refused");
      break;
    }
    benchmark::DoNotOptimize(outPtr[0][0]);
    benchmark::ClobberMemory();
    pos = (pos + kFrames) % length;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
  state.counters["realtime"] =
    benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / s.rate, benchmark::Counter::kIsRate);
}

// Takes the settings by value, so the caller's are left as they were and only the copy gets the
// kernel name.
Settings With(Settings s, const char* kernel)
{
  s.kernel = kernel;
  return s;
}
} // namespace

// Each way of working with each build of the loops.
#define ULVANTO_CHAIN_KERNELS(name, settings)                                                                          \
  BENCHMARK_CAPTURE(BM_Chain, name, settings);                                                                         \
  BENCHMARK_CAPTURE(BM_Chain, name##_reference, With(settings, "reference"));                                          \
  BENCHMARK_CAPTURE(BM_Chain, name##_baseline, With(settings, "baseline"));                                            \
  BENCHMARK_CAPTURE(BM_Chain, name##_avx2, With(settings, "avx2"));                                                    \
  BENCHMARK_CAPTURE(BM_Chain, name##_avx512, With(settings, "avx512"))

ULVANTO_CHAIN_KERNELS(default, Settings{});
ULVANTO_CHAIN_KERNELS(hi_quality, Settings{.hiQuality = true});
ULVANTO_CHAIN_KERNELS(true_peak, Settings{.truePeak = true});
ULVANTO_CHAIN_KERNELS(idle, Settings{.idle = true});
// Braces don't shield commas from the preprocessor, so settings with two fields can't go through
// the two-parameter macro above. BENCHMARK_CAPTURE takes its last arguments as a variable list and
// accepts them.
BENCHMARK_CAPTURE(BM_Chain, default_level_match, Settings{.levelMatch = true});
BENCHMARK_CAPTURE(BM_Chain, hi_quality_level_match, Settings{.hiQuality = true, .levelMatch = true});
BENCHMARK_CAPTURE(BM_Chain, true_peak_level_match, Settings{.truePeak = true, .levelMatch = true});
BENCHMARK_CAPTURE(BM_Chain, default_mono, Settings{.channels = 1});
BENCHMARK_CAPTURE(BM_Chain, true_peak_mono, Settings{.truePeak = true, .channels = 1});
BENCHMARK_CAPTURE(BM_Chain, default_32_frames, Settings{.frames = 32});
BENCHMARK_CAPTURE(BM_Chain, default_96k, Settings{.rate = 96000.0});
BENCHMARK_CAPTURE(BM_Chain, true_peak_192k, Settings{.truePeak = true, .rate = 192000.0});
