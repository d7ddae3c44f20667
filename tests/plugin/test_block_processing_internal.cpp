// What the block processing hands to the editor side, seen on the plug-in object.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugin/Ulvanto.h"
#include "support/UlvantoTestAccess.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Drives the plug-in object directly, without a host. GoogleTest builds a new fixture for each
// test, so the plug-in's state and the sine's phase start afresh every time.
class Driven : public ::testing::Test
{
protected:
  void SetUp() override
  {
    SpeakerArrangement st = SpeakerArr::kStereo;
    ASSERT_EQ(plug.setBusArrangements(&st, 1, &st, 1), kResultOk);
    ProcessSetup setup{kRealtime, kSample64, 512, 48000.0};
    ASSERT_EQ(plug.setupProcessing(setup), kResultOk);
  }

  // Sends one stereo block with the same sine on both channels. The ASSERT at its end leaves only
  // this helper, so a test carries on after a refused block, though it is marked failed.
  void Block(double amp = 0.25, int frames = 512)
  {
    std::vector<double> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
      l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = amp * std::sin(0.03 * (i + phase));
    // Carrying the frame count over keeps the sine continuous from block to block, also when block
    // sizes differ.
    phase += frames;
    double* in[2] = {l.data(), r.data()};
    std::vector<double> ol(static_cast<size_t>(frames)), orr(static_cast<size_t>(frames));
    double* out[2] = {ol.data(), orr.data()};
    AudioBusBuffers ib{}, ob{};
    ib.numChannels = ob.numChannels = 2;
    // The 64-bit pointers share a union with the 32-bit ones, so they must match the kSample64 set
    // below and in SetUp.
    ib.channelBuffers64 = in;
    ob.channelBuffers64 = out;
    ProcessData d{};
    d.processMode = kRealtime;
    d.symbolicSampleSize = kSample64;
    d.numSamples = frames;
    d.numInputs = d.numOutputs = 1;
    d.inputs = &ib;
    d.outputs = &ob;
    ASSERT_EQ(plug.process(d), kResultOk);
  }

  Ulvanto plug{iplug::InstanceInfo{}};
  int phase = 0;
};

} // namespace

TEST_F(Driven, TapsOnlyWhileTheEditorIsOpen)
{
  const auto& taps = plug.GetMeterTaps();
  Block();
  Block();
  EXPECT_EQ(taps.inCount.load(), 0);
  EXPECT_EQ(taps.outCount.load(), 0);
  EXPECT_EQ(taps.inPeak.load(), 0.f);
  EXPECT_EQ(taps.outSumSq.load(), 0.0);

  plug.SetUIOpenForTest(true);
  Block(0.25);
  Block(0.25);
  // Two blocks of 512 add up to 1024: the taps accumulate, and the two blocks before the editor
  // opened are not counted.
  EXPECT_EQ(taps.inCount.load(), 1024);
  EXPECT_EQ(taps.outCount.load(), 1024);
  EXPECT_NEAR(taps.inPeak.load(), 0.25f, 1e-3f);
  // Input power per channel: mean square of the sine times the frames.
  EXPECT_NEAR(taps.inSumSq.load() / 1024.0, 0.25 * 0.25 / 2, 2e-3);
  EXPECT_GT(taps.outPeak.load(), 0.f);
  EXPECT_EQ(plug.Chain().LastChannelCount(), 2);
}

TEST_F(Driven, ResetAtTheSameRateOnlyRederivesTheLatency)
{
  Block();
  plug.GetParam(kGain)->Set(6.0);
  // The ramp lasts 20 ms, 960 samples at 48 kHz, so this block leaves it unfinished and a reset
  // that snapped it would show.
  Block(); // gain ramp under way
  // A copy, so that OnReset cannot change the values compared against.
  const GainRamp before = plug.Chain().InputGainRamp();
  const int ringPos = plug.Chain().DryRingPosition();
  plug.OnReset();
  EXPECT_EQ(plug.Chain().InputGainRamp().current, before.current);
  EXPECT_EQ(plug.Chain().InputGainRamp().remaining, before.remaining);
  EXPECT_EQ(plug.Chain().DryRingPosition(), ringPos);
  EXPECT_FALSE(UlvantoTestAccess::LatencyChanged(plug).load());

  // A new rate snaps the ramps and fades, clears the ring and sets the ramp length.
  ProcessSetup setup{kRealtime, kSample64, 512, 44100.0};
  ASSERT_EQ(plug.setupProcessing(setup), kResultOk);
  // 20 ms at 44.1 kHz: 0.02 * 44100 = 882 samples.
  EXPECT_EQ(plug.Chain().InputGainRamp().length, 882);
  EXPECT_EQ(plug.Chain().InputGainRamp().remaining, 0);
  // The snap lands on the target of 6 dB, about 1.995, not on the gain reached mid-ramp.
  EXPECT_NEAR(plug.Chain().InputGainRamp().current, std::pow(10.0, 6.0 / 20.0), 1e-12);
  EXPECT_EQ(plug.Chain().DryRingPosition(), 0);
  EXPECT_EQ(plug.Chain().BypassFade().position, 1.0);
  EXPECT_NEAR(plug.Chain().BypassFade().step, 1.0 / 882.0, 1e-15);
}
