// The idle tick with the plug-in's editor open: the status line with version and
// latency, the track title, and the meters fed from the audio thread's taps.
#include <cfloat>

#include "EditorFixture.h"
#include "editor/EditorStyle.h"
#include "editor/controls/LevelMeters.h"
#include "framework/graphics/IControls.h"
#include "support/ChannelInfo.h"

using editortest::EditorFixture;
using iplug::IColor;
using iplug::ITextControl;
using orvessa::controls::limiter_panel::OutputMeterControl;
using orvessa::controls::limiter_panel::ReductionMeterControl;

namespace {

// Each test starts with the editor already open, because the tick writes into its controls. The
// tests then change state and call OnIdleTick by hand, so whatever differs between two ticks comes
// from the lines in between.
class Idle : public EditorFixture
{
protected:
  void SetUp() override
  {
    EditorFixture::SetUp();
    OpenPluginEditor();
  }
  ITextControl* Text(int tag) { return dynamic_cast<ITextControl*>(g->GetControlWithTag(tag)); }
  // Goes through the VST3 controller interface, the way a host sets a parameter; the value is
  // normalized, 0 to 1, so 1.0 turns a switch on.
  void Host(int idx, double normalized)
  {
    static_cast<Steinberg::Vst::IEditController*>(plug.get())
      ->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(idx), normalized);
  }
};

TEST_F(Idle, StatusLineShowsTheLatencyWarmWhileThereIsOne)
{
  plug->OnIdleTick();
  EXPECT_STREQ(Text(kCtrlTagStatus)->GetStr(), "Ulvanto 0.5.3 \u00b7 0 samples latency");
  EXPECT_EQ(Text(kCtrlTagStatus)->GetText().mFGColor, IColor(97, 250, 250, 250));
  Host(kLimiterTruePeak, 1.0);
  // Counted before the next tick: the host learns of the new latency inside setParamNormalized,
  // while the status text waits for OnIdleTick.
  EXPECT_EQ(handler.restarts.size(), 1u) << "reported on the host's own call";
  plug->OnIdleTick();
  EXPECT_STREQ(Text(kCtrlTagStatus)->GetStr(), "Ulvanto 0.5.3 \u00b7 72 samples latency");
  EXPECT_EQ(Text(kCtrlTagStatus)->GetText().mFGColor, IColor(255, 255, 157, 46));
  EXPECT_FALSE(g->GetControlWithTag(kCtrlTagHeldByTruePeak)->IsHidden());
  Host(kLimiterTruePeak, 0.0);
  plug->OnIdleTick();
  EXPECT_STREQ(Text(kCtrlTagStatus)->GetStr(), "Ulvanto 0.5.3 \u00b7 0 samples latency");
  EXPECT_EQ(Text(kCtrlTagStatus)->GetText().mFGColor, IColor(97, 250, 250, 250));
  EXPECT_EQ(handler.restarts.size(), 2u);
}

TEST_F(Idle, TitleFollowsTheHostTrack)
{
  auto* vst = static_cast<Steinberg::Vst::ChannelContext::IInfoListener*>(plug.get());
  // Both carry track number 3. The number appears in the title beside a name, but without a name
  // the title falls back to the product text rather than showing "#3".
  testsupport::ChannelInfo bass(u"Bass", 3, 0), unnamed(u"", 3, 0);
  vst->setChannelContextInfos(&bass);
  plug->OnIdleTick();
  EXPECT_STREQ(Text(kCtrlTagTitle)->GetStr(), "#3: Bass");
  vst->setChannelContextInfos(&unnamed);
  plug->OnIdleTick();
  EXPECT_STREQ(Text(kCtrlTagTitle)->GetStr(), "ULVANTO");
}

TEST_F(Idle, MetersTakeTheTapsOnlyWithTheEditorOpen)
{
  // A reference to the chain's own atomics, so the test can store values as the audio thread would
  // and see what the tick leaves behind.
  Ulvanto::MeterTaps& taps = plug->Chain().Taps();
  taps.inPeak.store(0.5f);
  taps.inSumSq.store(1e300); // finite squares summed past float's range
  taps.inCount.store(1);
  taps.outPeak.store(0.25f);
  // Sum over count gives a mean square of 0.5.
  taps.outSumSq.store(0.5 * 4800);
  taps.outCount.store(4800);
  taps.glueGr[1].store(6.f);
  taps.limiterGr.store(-2.f);
  plug->OnIdleTick();
  auto* in = dynamic_cast<OutputMeterControl*>(g->GetControlWithTag(kCtrlTagMeterIn));
  auto* out = dynamic_cast<OutputMeterControl*>(g->GetControlWithTag(kCtrlTagMeterOut));
  auto* mid = dynamic_cast<ReductionMeterControl*>(g->GetControlWithTag(kCtrlTagGlueMidGr));
  auto* gr = dynamic_cast<ReductionMeterControl*>(g->GetControlWithTag(kCtrlTagLimiterGr));
  // 20·log10(0.5) is -6.02 dB, and the output's 0.25 gives -12.04 dB.
  EXPECT_NEAR(in->Ballistics().valueDb, -6.02f, 0.01f);
  EXPECT_GT(in->MeanSquare(), 0.f) << "clamped to float's largest value, not infinity";
  EXPECT_TRUE(std::isfinite(in->MeanSquare()));
  EXPECT_NEAR(out->Ballistics().valueDb, -12.04f, 0.01f);
  EXPECT_FLOAT_EQ(mid->mBallistics.valueDb, 6.f);
  EXPECT_FLOAT_EQ(gr->mBallistics.valueDb, 0.f) << "a negative reduction reads as none";
  // Reading a tap also resets it, so the next tick covers just the samples that arrive after this
  // one.
  EXPECT_EQ(taps.inCount.load(), 0);
  EXPECT_EQ(taps.inSumSq.load(), 0.0);
  EXPECT_EQ(taps.glueGr[1].load(), 0.f);

  // Closed: the taps keep what the audio thread leaves.
  plug->SetUI(nullptr);
  taps.inPeak.store(0.5f);
  taps.inCount.store(3);
  plug->OnIdleTick();
  EXPECT_EQ(taps.inPeak.load(), 0.5f);
  EXPECT_EQ(taps.inCount.load(), 3);
  // Hands the editor back before the fixture tears down.
  plug->SetUI(g.get());
}

} // namespace
