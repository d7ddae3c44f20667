// The bundle with its fast loops against the same bundle running the reference
// loops (ORVESSA_DSP_KERNEL), sample by sample, through the VST3 interfaces: the
// demo and a hard-clipped full-band signal at the settings that change which
// code runs, at rates from 44.1 to 384 kHz, odd and large blocks, mono and stereo.
#include "support/BundleFixture.h"

#include "dsp/DspKernel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace testsupport;

namespace {

// Renders the same input through one fresh plug-in instance per kernel and compares each output
// with the reference kernel's, keeping the largest difference over all channels and samples. The
// kernel is picked by an environment variable that is set only while the instance is created.
// Inputs are repeatable, so a difference comes from the kernel and not from the signal.
constexpr double kTolerance = 1e-5; // -100 dBFS

Buffers Demo(double rate, int channels, double seconds)
{
  const auto f = vsthost::MakeDemoSignal(rate, seconds, channels);
  Buffers b(f.size());
  for (size_t c = 0; c < f.size(); ++c)
    b[c].assign(f[c].begin(), f[c].end());
  return b;
}

// Full-band noise driven 12 dB into a hard clip at full scale.
Buffers Clipped(double rate, int channels, double seconds)
{
  Buffers b = Zeros(channels, static_cast<int>(rate * seconds));
  // A fixed seed repeats the same noise on every run. The state carries on from one channel to the
  // next, so stereo channels differ.
  uint64_t s = 99;
  for (auto& ch : b)
    for (double& v : ch)
    {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      // The top 53 bits over 2^53 give 0 to just under 1, then -1 to 1, times 4 and clipped. A
      // draw of 0.75 becomes 0.5, then 2.0, then 1.0; about three quarters of the samples end at
      // full scale.
      v = std::clamp(4.0 * (static_cast<double>(s >> 11) / 9007199254740992.0 * 2.0 - 1.0), -1.0, 1.0);
    }
  return b;
}

struct Setting
{
  const char* name;
  // Null leaves every parameter at its default, and the value is then unused.
  const char* title;
  double value;
};

Buffers Render(const char* kernel, const Setting& s, double rate, int block, const Buffers& in)
{
  setenv("ORVESSA_DSP_KERNEL", kernel, 1);
  auto p = NewPlugin();
  // The variable is process-wide, so it is cleared at once to keep it from reaching instances
  // created later.
  unsetenv("ORVESSA_DSP_KERNEL");
  if (!p)
    return {};
  if (s.title != nullptr)
    SetPlain(*p, s.title, s.value);
  vsthost::ProcessConfig cfg;
  cfg.sampleRate = rate;
  cfg.maxBlock = block;
  cfg.channels = static_cast<int>(in.size());
  // 64-bit buffers keep rounding to float out of the comparison.
  cfg.float64 = true;
  EXPECT_TRUE(p->Setup(cfg));
  return RunBlocks(*p, in, block);
}

TEST(KernelsThroughTheBundle, EveryKernelNullsAgainstTheReference)
{
  const Setting settings[] = {{"defaults", nullptr, 0},
                              {"hi-quality", "Limiter Hi-Quality", 1},
                              {"true-peak", "Limiter True Peak", 1},
                              {"amount-200", "Amount", 200}};
  struct Case
  {
    double rate;
    int block;
    int channels;
  };
  // Blocks of 1 and 7 samples leave vector loops with remainders to handle, while 8192 gives them
  // long runs.
  const Case cases[] = {{44100, 256, 2},  {48000, 1, 1},  {48000, 7, 2},    {96000, 8192, 1},
                        {192000, 256, 2}, {384000, 7, 1}, {384000, 8192, 2}};
  for (const Case& c : cases)
    for (int signal = 0; signal < 2; ++signal)
    {
      const Buffers in = signal == 0 ? Demo(c.rate, c.channels, 0.4) : Clipped(c.rate, c.channels, 0.2);
      for (const Setting& s : settings)
      {
        const Buffers reference = Render("reference", s, c.rate, c.block, in);
        for (DspKernel k : {DspKernel::kBaseline, DspKernel::kAvx2, DspKernel::kAvx512})
        {
          // Kernels that are not available here are skipped, so what a run covers depends on the
          // machine.
          if (!DspKernelAvailable(k))
            continue;
          const Buffers out = Render(DspKernelName(k), s, c.rate, c.block, in);
          // Must stop the test on a mismatch, since the loops below index the reference by the
          // output's channels.
          ASSERT_EQ(out.size(), reference.size());
          double d = 0.0;
          for (size_t ch = 0; ch < out.size(); ++ch)
            for (size_t i = 0; i < out[ch].size(); ++i)
            {
              const double e = std::fabs(out[ch][i] - reference[ch][i]);
              // std::max(d, NaN) would return d and hide a broken sample. Turned into infinity, it
              // stays the maximum and fails the check.
              d = std::isnan(e) ? INFINITY : std::max(d, e);
            }
          EXPECT_LE(d, kTolerance) << DspKernelName(k) << " " << s.name << (signal == 0 ? " demo" : " clipped")
                                   << " rate " << c.rate << " block " << c.block << " channels " << c.channels;
        }
      }
    }
}

} // namespace
