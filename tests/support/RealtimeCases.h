#pragma once
// Settings and automation that reach every path of the audio call, for the
// real-time checks (allocation trap, RealtimeSanitizer).
#include "support/BundleFixture.h"

#include <functional>

namespace testsupport {

struct RealtimeCase
{
  int channels;
  bool f64;
  const char* title; // parameter set before processing, or null
  double value;
};

inline const std::vector<RealtimeCase>& RealtimeCases()
{
  static const std::vector<RealtimeCase> cases = {
    {2, true, nullptr, 0},          {1, false, nullptr, 0},         {2, false, "Limiter True Peak", 1},
    {2, true, "Limiter Hi-Quality", 1}, {2, true, "Level Match", 1}, {2, true, "Bypass", 1},
    {2, true, "Limiter Active", 0},   {2, true, "Amount", 200},
  };
  return cases;
}

// Runs `blocks` blocks of material with parameter automation inside them;
// `around` is called with true right before and false right after each call into
// the plug-in's process.
inline void RunRealtimeCase(const RealtimeCase& c, int blocks, const std::function<void(bool)>& around)
{
  auto p = NewPlugin();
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
