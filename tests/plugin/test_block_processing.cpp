// The block processing as a host drives it: gain ramp, bypass and limiter
// crossfades against the latency-aligned dry signal, latency, guard, mono.
#include "support/BundleFixture.h"

#include <cmath>
#include <cstdlib>

#include "chain/PauseRule.h"
#include "chain/SampleChecks.h"

using namespace testsupport;

namespace {

constexpr uint32_t kHostBypass = 1000;

// A plug-in whose chain is transparent but for the input gain (no glue, EQ flat,
// limiter stage off), prepared at 48 kHz.
std::unique_ptr<vsthost::Plugin> GainOnly(int channels = 2)
{
  auto p = NewPlugin();
  SetPlain(*p, "Amount", 0);
  SetPlain(*p, "Limiter Active", 0);
  vsthost::ProcessConfig cfg;
  cfg.channels = channels;
  cfg.maxBlock = 4096;
  EXPECT_TRUE(p->Setup(cfg));
  return p;
}

Buffers Constant(int channels, int frames, double v)
{
  Buffers b = Zeros(channels, frames);
  for (auto& ch : b)
    std::fill(ch.begin(), ch.end(), v);
  return b;
}

} // namespace

TEST(BlockProcessing, GainRampsLinearlyOver20ms)
{
  auto p = GainOnly();
  RunBlocks(*p, Constant(2, 960, 0.5), 480); // settle the reset state
  SetPlain(*p, "Gain", 6.0);
  const auto a = RunBlocks(*p, Constant(2, 480, 0.5), 480);
  const double g = std::pow(10.0, 6.0 / 20.0), step = (g - 1.0) / 960.0;
  for (int i = 0; i < 480; ++i)
    ASSERT_NEAR(a[0][static_cast<size_t>(i)], 0.5 * (1.0 + (i + 1) * step), 1e-6) << i;
  // A second change mid-ramp starts a new 960-sample ramp from the gain reached.
  const double reached = 1.0 + 480 * step;
  SetPlain(*p, "Gain", 0.0);
  const auto b = RunBlocks(*p, Constant(2, 1200, 0.5), 1200);
  const double step2 = (1.0 - reached) / 960.0;
  for (int i = 0; i < 959; ++i)
    ASSERT_NEAR(b[1][static_cast<size_t>(i)], 0.5 * (reached + (i + 1) * step2), 1e-6) << i;
  for (int i = 959; i < 1200; ++i)
    ASSERT_NEAR(b[1][static_cast<size_t>(i)], 0.5, 1e-7) << i;
}

TEST(BlockProcessing, LatencyFollowsTruePeakAndHiQualityOnly)
{
  struct
  {
    const char* title;
    double value;
    int latency;
  } steps[] = {
    {"Limiter True Peak", 1, 72},  {"Bypass", 1, 72},
    {"Limiter Active", 0, 72},     {"Bypass", 0, 72},
    {"Limiter Hi-Quality", 1, 72}, {"Limiter True Peak", 0, 72},
    {"Limiter Hi-Quality", 0, 0},
  };
  auto p = NewPlugin();
  ASSERT_TRUE(p->Setup({}));
  const auto in = Material(2, 512);
  for (auto& s : steps)
  {
    SetPlain(*p, s.title, s.value);
    RunBlocks(*p, in, 512);
    p->PumpTimers(20);
    EXPECT_EQ(p->LatencySamples(), s.latency) << s.title << " " << s.value;
  }
  // Each change was reported to the host with a restart.
  EXPECT_EQ(p->Log().restarts.size(), 2u);
}

TEST(BlockProcessing, BypassCrossfadesToTheDelayedInputAndBack)
{
  auto p = NewPlugin();
  SetPlain(*p, "Limiter True Peak", 1);
  ASSERT_TRUE(p->Setup({}));
  p->PumpTimers(20);
  ASSERT_EQ(p->LatencySamples(), 72);
  const int n = 48000;
  const auto in = Material(2, n, 0.4, 7);
  Buffers out = Zeros(2, n);
  auto runRange = [&](int from, int to) {
    Buffers bi = Zeros(2, to - from), bo = bi;
    for (int c = 0; c < 2; ++c)
      std::copy(in[c].begin() + from, in[c].begin() + to, bi[c].begin());
    ASSERT_EQ(p->Process(bi, bo, to - from), Steinberg::kResultOk);
    for (int c = 0; c < 2; ++c)
      std::copy(bo[c].begin(), bo[c].end(), out[c].begin() + from);
  };
  runRange(0, 9600);
  SetPlain(*p, "Bypass", 1);
  runRange(9600, 9600 + 960);
  runRange(9600 + 960, 24000);
  // After the 20 ms fade the output is the input delayed by the latency, exactly.
  for (int c = 0; c < 2; ++c)
    for (int i = 9600 + 960; i < 24000; ++i)
      ASSERT_EQ(out[c][static_cast<size_t>(i)], in[c][static_cast<size_t>(i - 72)]) << i;
  // During the fade the output moves between the two without a jump.
  double maxStep = 0;
  for (int i = 9600; i < 9600 + 960; ++i)
    maxStep = std::max(maxStep, std::fabs(out[0][static_cast<size_t>(i)] - in[0][static_cast<size_t>(i - 72)]) -
                                  std::fabs(out[0][static_cast<size_t>(i - 1)] - in[0][static_cast<size_t>(i - 73)]));
  EXPECT_LT(maxStep, 0.2);
  // Back on: the DSP restarts and the output fades in; nothing above the input's range.
  SetPlain(*p, "Bypass", 0);
  runRange(24000, n);
  for (int i = 24000; i < n; ++i)
    ASSERT_TRUE(std::isfinite(out[0][static_cast<size_t>(i)]) && std::fabs(out[0][static_cast<size_t>(i)]) <= 1.0);
  EXPECT_EQ(p->LatencySamples(), 72);
}

TEST(BlockProcessing, HostBypassGivesTheInputDelayedByTheLatency)
{
  auto p = NewPlugin();
  SetPlain(*p, "Limiter Hi-Quality", 1);
  ASSERT_TRUE(p->Setup({}));
  p->PumpTimers(20);
  const int L = p->LatencySamples();
  ASSERT_GT(L, 0);
  const auto in = Material(2, 4096, 0.5, 3);
  RunBlocks(*p, in, 256);
  p->QueueParam(kHostBypass, 1.0);
  const auto out = RunBlocks(*p, in, 256);
  // After a 10 ms fade the output is the input delayed by the latency, exactly.
  for (int c = 0; c < 2; ++c)
    for (int i = 480; i < 4096; ++i)
      ASSERT_EQ(out[c][static_cast<size_t>(i)], in[c][static_cast<size_t>(i - L)]);
}

// While the host bypasses, the idle handler has the DSP reset for when the bypass
// ends: the first block after it carries nothing of what was played before, also
// offline and after a bypass too short for a pause.
TEST(BlockProcessing, HostBypassEndsWithClearedDsp)
{
  const auto loud = Material(2, 24000, 0.9, 5), probe = Material(2, 4800, 0.3, 6);
  // Plays `before`, bypasses for 100 ms of silence (idle ticks or none), then the probe.
  auto afterBypass = [&](const Buffers& before, bool idleTicks) {
    auto p = NewPlugin();
    SetPlain(*p, "Limiter Hi-Quality", 1);
    vsthost::ProcessConfig cfg;
    cfg.offline = true;
    EXPECT_TRUE(p->Setup(cfg));
    p->PumpTimers(20);
    RunBlocks(*p, before, 256);
    p->QueueParam(kHostBypass, 1.0);
    RunBlocks(*p, Zeros(2, 2400), 256);
    if (idleTicks)
      p->PumpTimers(40);
    RunBlocks(*p, Zeros(2, 2400), 256);
    p->QueueParam(kHostBypass, 0.0);
    return RunBlocks(*p, probe, 256);
  };
  const auto fresh = afterBypass(Zeros(2, 24000), true);
  ASSERT_NE(afterBypass(loud, false), fresh) << "the loud part leaves state behind";
  EXPECT_EQ(afterBypass(loud, true), fresh);
}

TEST(BlockProcessing, OutputGuardSilencesBadBlocks)
{
  struct
  {
    const char* env; // null: unset
    bool guardOn;
  } cases[] = {{nullptr, true}, {"", true}, {"OFF", true}, {"off ", true}, {"off", false}};
  for (auto& c : cases)
  {
    if (c.env)
      setenv("ORVESSA_OUTPUT_GUARD", c.env, 1);
    else
      unsetenv("ORVESSA_OUTPUT_GUARD");
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e39, 1e30})
    {
      auto p = NewPlugin();
      ASSERT_TRUE(p->Setup({}));
      auto in = Material(2, 512);
      in[1][100] = bad;
      const auto out = RunBlocks(*p, in, 512);
      bool allZero = true, anyBad = false;
      (void)anyBad;
      for (auto& ch : out)
        for (double x : ch)
        {
          allZero = allZero && x == 0.0;
          anyBad = anyBad || !(std::fabs(x) <= 3.4028234663852886e38);
        }
      if (c.guardOn)
      {
        EXPECT_TRUE(allZero) << (c.env ? c.env : "unset") << " " << bad;
        EXPECT_FALSE(anyBad);
        // The next clean block is processed again.
        const auto next = RunBlocks(*p, Material(2, 4096), 512);
        double peak = 0;
        for (double x : next[0])
          peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.01);
      }
      else // the block is not silenced: what came before the bad sample is there
        EXPECT_NE(out[1][50], 0.0) << bad;
    }
  }
  unsetenv("ORVESSA_OUTPUT_GUARD");
}

TEST(BlockProcessing, MonoHostProcessesOneChannel)
{
  auto p = GainOnly(1);
  SetPlain(*p, "Gain", -6.0);
  const auto out = RunBlocks(*p, Constant(1, 4000, 0.5), 500);
  EXPECT_NEAR(out[0][3999], 0.5 * std::pow(10.0, -6.0 / 20.0), 1e-6);
}

TEST(BlockProcessing, PauseRule)
{
  const int64_t ms = 1000000;
  struct
  {
    int64_t last, now;
    bool offline;
    int64_t frames;
    double rate;
    bool pause;
  } cases[] = {
    {0, 500 * ms, false, 512, 48000, false},                   // no block before
    {1, 1 + 200 * ms, false, 512, 48000, false},               // exactly 200 ms
    {1, 1 + 200 * ms + 1 + 10667000, false, 512, 48000, true}, // beyond 200 ms plus the block
    {1, 1 + 250 * ms, false, 16, 48000, true},
    {1, 1 + 250 * ms, true, 16, 48000, false},     // offline
    {1, 1 + 371 * ms, false, 16384, 44100, false}, // long host blocks
    {1, 1 + 700 * ms, false, 16384, 44100, true},
  };
  for (auto& c : cases)
    EXPECT_EQ(IsPause(c.last, c.now, c.offline, c.frames, c.rate), c.pause) << (c.now - c.last) / ms << " ms";
}

TEST(BlockProcessing, CopyInputsToOutputs)
{
  double a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, o0[4] = {}, o1[4] = {}, o2[4] = {9, 9, 9, 9};
  double* in[2] = {a, b};
  double* out[3] = {o0, o1, o2};
  CopyInputsToOutputs(in, 1, out, 3, 4);
  EXPECT_EQ(o1[3], 4.0); // further outputs copy output 0
  EXPECT_EQ(o2[0], 1.0);
  CopyInputsToOutputs(nullptr, 2, out, 2, 4);
  EXPECT_EQ(o0[2], 0.0);                 // no inputs: zeros
  CopyInputsToOutputs(in, 2, out, 0, 4); // nothing to do
  EXPECT_FALSE(AllSamplesFinite(in, 2, 4) == false);
  b[2] = std::nan("");
  EXPECT_FALSE(AllSamplesFinite(in, 2, 4));
}

// The guard's checks read bit patterns: each edge value alone, at every position of
// an odd-length run (vector body and tail), against both limits.
TEST(BlockProcessing, SampleChecksAtTheEdges)
{
  const double fltMax = 3.4028234663852886e38;
  struct Edge
  {
    double x;
    bool withinFloat, withinInput;
  };
  const Edge edges[] = {
    {0.0, true, true},
    {-0.0, true, true},
    {4.9e-324, true, true},
    {-1e10, true, true},
    {std::nextafter(1e10, 2e10), true, false},
    {fltMax, true, false},
    {-fltMax, true, false},
    {std::nextafter(fltMax, 1e300), false, false},
    {-1e300, false, false},
    {INFINITY, false, false},
    {-INFINITY, false, false},
    {std::nan(""), false, false},
    {-std::nan("7"), false, false},
  };
  for (const Edge& e : edges)
    for (int pos = 0; pos < 7; ++pos)
    {
      double x[7] = {0.5, -0.25, 1.0, 0.0, -1.0, 0.125, 2.0};
      x[pos] = e.x;
      const double* ch[1] = {x};
      EXPECT_EQ(AllWithin(x, 7, fltMax), e.withinFloat) << e.x << " at " << pos;
      EXPECT_EQ(AllSamplesFinite(ch, 1, 7), e.withinFloat) << e.x << " at " << pos;
      EXPECT_EQ(AllWithin(x, 7, kGuardInputLimit), e.withinInput) << e.x << " at " << pos;
      EXPECT_TRUE(AllWithin(x, pos, kGuardInputLimit)) << "frames before " << pos;
    }
}
