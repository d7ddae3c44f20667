#pragma once
// Settings and automation that reach every path of the audio call, for the
// real-time checks (allocation trap, RealtimeSanitizer).
#include "support/BundleFixture.h"

#include <cstdlib>
#include <functional>

namespace testsupport {

struct RealtimeCase
{
  int channels;
  bool f64;
  const char* title; // parameter set before processing, or null
  double value;
  const char* kernel; // ORVESSA_DSP_KERNEL for the instance; null: the fastest
};

inline const std::vector<RealtimeCase>& RealtimeCases()
{
  static const std::vector<RealtimeCase> cases = {
    {2, true, nullptr, 0, nullptr},
    {1, false, nullptr, 0, nullptr},
    {2, false, "Limiter True Peak", 1, nullptr},
    {2, true, "Limiter Hi-Quality", 1, nullptr},
    {2, true, "Level Match", 1, nullptr},
    {2, true, "Bypass", 1, nullptr},
    {2, true, "Limiter Active", 0, nullptr},
    {2, true, "Amount", 200, nullptr},
    // The other builds of the hot loops.
    {2, true, nullptr, 0, "baseline"},
    {1, false, "Limiter True Peak", 1, "baseline"},
    {2, false, "Limiter True Peak", 1, "reference"},
  };
  return cases;
}

// Runs `blocks` blocks of material with parameter automation inside them;
// `around` is called with true right before and false right after each call into
// the plug-in's process.
inline void RunRealtimeCase(const RealtimeCase& c, int blocks, const std::function<void(bool)>& around)
{
  if (c.kernel)
    setenv("ORVESSA_DSP_KERNEL", c.kernel, 1);
  auto p = NewPlugin();
  unsetenv("ORVESSA_DSP_KERNEL");
  vsthost::ProcessConfig cfg;
  cfg.channels = c.channels;
  cfg.float64 = c.f64;
  cfg.maxBlock = 512;
  ASSERT_TRUE(p->Setup(cfg));
  if (c.title)
  {
    SetPlain(*p, c.title, c.value);
    p->Stop();
    ASSERT_TRUE(p->Setup(cfg)); // latency changes take effect through a reset
  }
  const uint32_t gain = Id(*p, "Gain"), amount = Id(*p, "Amount"), eq = Id(*p, "EQ High");
  const int block = 512;
  const auto material = Material(c.channels, block * blocks);
  Buffers in = Zeros(c.channels, block), out = Zeros(c.channels, block);
  BuffersF inF = ToFloat(in), outF = ToFloat(out);
  for (int b = 0; b < blocks; ++b)
  {
    for (int ch = 0; ch < c.channels; ++ch)
      for (int i = 0; i < block; ++i)
      {
        const double x = material[static_cast<size_t>(ch)][static_cast<size_t>(b * block + i)];
        in[static_cast<size_t>(ch)][static_cast<size_t>(i)] = x;
        inF[static_cast<size_t>(ch)][static_cast<size_t>(i)] = static_cast<float>(x);
      }
    p->QueueParam(gain, (b % 7) / 7.0, b % block);
    p->QueueParam(amount, (b % 5) / 5.0, 3);
    p->QueueParam(eq, (b % 3) / 3.0, 100);
    p->onAudioCall = around;
    const Steinberg::tresult r = c.f64 ? p->Process(in, out, block) : p->Process(inF, outF, block);
    p->onAudioCall = nullptr;
    ASSERT_EQ(r, Steinberg::kResultOk);
  }
}

} // namespace testsupport

#include "plugin/Ulvanto.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace testsupport {

// The same with the editor-open metering on (meter taps, loudness feed), on a
// plug-in object: an open editor needs a display, the metering only the open flag.
inline void RunMeteringCase(int blocks, const std::function<void(bool)>& around)
{
  using namespace Steinberg;
  using namespace Steinberg::Vst;
  auto* plug = new Ulvanto(iplug::InstanceInfo{});
  SpeakerArrangement st = SpeakerArr::kStereo;
  ASSERT_EQ(plug->setBusArrangements(&st, 1, &st, 1), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
  plug->setActive(true);
  plug->setProcessing(true);
  plug->SetUIOpenForTest(true);
  const auto material = Material(2, 512 * blocks);
  std::vector<float> l(512), r(512), ol(512), orr(512);
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), orr.data()};
  AudioBusBuffers ib{}, ob{};
  ib.numChannels = ob.numChannels = 2;
  ib.channelBuffers32 = in;
  ob.channelBuffers32 = out;
  ProcessData d{};
  d.processMode = kRealtime;
  d.symbolicSampleSize = kSample32;
  d.numSamples = 512;
  d.numInputs = d.numOutputs = 1;
  d.inputs = &ib;
  d.outputs = &ob;
  for (int b = 0; b < blocks; ++b)
  {
    for (int i = 0; i < 512; ++i)
    {
      l[static_cast<size_t>(i)] = static_cast<float>(material[0][static_cast<size_t>(b * 512 + i)]);
      r[static_cast<size_t>(i)] = static_cast<float>(material[1][static_cast<size_t>(b * 512 + i)]);
    }
    if (b == blocks / 2)
      plug->Chain().RequestLoudnessReset();
    if (around)
      around(true);
    const tresult res = plug->process(d);
    if (around)
      around(false);
    ASSERT_EQ(res, kResultOk);
  }
  EXPECT_GT(plug->Chain().LoudnessUpdateCount(), 0);
  plug->setProcessing(false);
  plug->release();
}

} // namespace testsupport
