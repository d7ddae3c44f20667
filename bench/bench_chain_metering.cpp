// Whole chain with the editor-open metering on (input and output taps, loudness
// feed), on the plug-in object driven through its VST3 processor interface: an
// open editor needs a display, the metering only the open flag. 48 kHz stereo,
// 256-frame float32 blocks of the demo material.
#include <benchmark/benchmark.h>

#include <vector>

#include "plugin/Ulvanto.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "tools/host/VstHost.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

static void BM_ChainEditorOpen(benchmark::State& state)
{
  constexpr int kFrames = 256;
  auto* plug = new Ulvanto(iplug::InstanceInfo{});
  SpeakerArrangement st = SpeakerArr::kStereo;
  plug->setBusArrangements(&st, 1, &st, 1);
  ProcessSetup setup{kRealtime, kSample32, kFrames, 48000.0};
  plug->setupProcessing(setup);
  plug->setActive(true);
  plug->setProcessing(true);
  plug->SetUIOpenForTest(state.range(0) != 0);

  const auto demo = vsthost::MakeDemoSignal(48000.0, 10.0, 2);
  const int length = static_cast<int>(demo[0].size()) / kFrames * kFrames;
  std::vector<float> outL(kFrames), outR(kFrames);
  float* out[2] = {outL.data(), outR.data()};
  float* in[2] = {nullptr, nullptr};
  AudioBusBuffers ib{}, ob{};
  ib.numChannels = ob.numChannels = 2;
  ib.channelBuffers32 = in;
  ob.channelBuffers32 = out;
  ProcessData d{};
  d.processMode = kRealtime;
  d.symbolicSampleSize = kSample32;
  d.numSamples = kFrames;
  d.numInputs = d.numOutputs = 1;
  d.inputs = &ib;
  d.outputs = &ob;
  int pos = 0;
  for (auto _ : state)
  {
    in[0] = const_cast<float*>(demo[0].data()) + pos;
    in[1] = const_cast<float*>(demo[1].data()) + pos;
    plug->process(d);
    benchmark::DoNotOptimize(outL.data());
    pos = (pos + kFrames) % length;
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["realtime"] = benchmark::Counter(kFrames / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
  plug->setProcessing(false);
  plug->setActive(false);
  plug->release();
}
BENCHMARK(BM_ChainEditorOpen)->Arg(0)->Arg(1)->ArgName("editor_open");
