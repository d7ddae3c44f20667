// The loudness readout: its number text, the short-term value going stale when the
// audio stops, and the pill's clicks in the plug-in's own editor.
#include <cmath>

#include "EditorFixture.h"
#include "editor/EditorStyle.h"
#include "editor/controls/LoudnessPill.h"
#include "editor/controls/MeterBallistics.h"

using editortest::EditorFixture;
using iplug::IMouseMod;

namespace {

// The time the editor's clock reads while a LoudnessPill test runs. Tests only ever add to it and
// none puts it back, so it keeps rising from one test to the next and no test may rely on its
// starting value.
int64_t gNowNs = 1'000'000'000;
int64_t FakeNow() { return gNowNs; }

TEST(LoudnessText, Formatting)
{
  struct Case { double lufs; const char* text; };
  // A level of -70.0 still shows as a number, and below it the text is -inf. Rounding comes before
  // the sign: -0.06 becomes -0.1, while -0.05 and -0.01 show as 0.0 with no minus. Numbers carry
  // the U+2212 minus, but -inf has the ASCII hyphen.
  const Case cases[] = {
    {-150.0, "-inf"}, {-70.1, "-inf"}, {std::nan(""), "-inf"}, {-70.0, "\u221270.0"}, {-14.04, "\u221214.0"},
    {-0.06, "\u22120.1"}, {-0.05, "0.0"}, {-0.01, "0.0"}, {0.0, "0.0"}, {1.3, "1.3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatLoudness(c.lufs), c.text) << c.lufs;
}

class LoudnessPill : public EditorFixture
{
protected:
  void SetUp() override
  {
    // Installed before the fixture and the editor are set up, so a time taken while the editor
    // opens already comes from gNowNs.
    orvessa::controls::SetSteadyClock(&FakeNow);
    EditorFixture::SetUp();
    OpenPluginEditor();
    pill = g->GetControlWithTag(kCtrlTagLoudness);
    ASSERT_NE(pill, nullptr);
  }
  void TearDown() override
  {
    EditorFixture::TearDown();
    // Cleared after the fixture's own teardown, so closing down still runs on the fake clock.
    orvessa::controls::SetSteadyClock(nullptr);
  }
  // What the audio thread publishes after a block that fed the meter.
  void Publish(double shortTerm, double integrated)
  {
    plug->mShortTermLufs.store(shortTerm);
    plug->mIntegratedLufs.store(integrated);
    // Raised after both stores, so a reader that sees the new count also finds the values
    // belonging to it.
    plug->mLoudnessUpdateCount.fetch_add(1);
  }
  std::string ShownNumber()
  {
    // Returns at the first recorded DrawText, so the number has to be the first text the pill
    // draws. With no text drawn the result is empty.
    for (const auto& r : Only(Drawn(pill), "DrawText"))
      return r.text;
    return "";
  }
  void Press(const IMouseMod& mod, double at)
  {
    g->OnMouseDown(812.f, 296.f, mod, at);
    g->OnMouseUp(812.f, 296.f, mod);
  }
  iplug::IControl* pill = nullptr;
};

TEST_F(LoudnessPill, ShortTermGoesStaleHalfASecondAfterTheLastBlock)
{
  Publish(-14.0, -16.0);
  EXPECT_DOUBLE_EQ(plug->GetLoudnessReadout(), -14.0);
  EXPECT_EQ(ShownNumber(), "\u221214.0");
  gNowNs += 400'000'000;
  EXPECT_DOUBLE_EQ(plug->GetLoudnessReadout(), -14.0);
  // 600 ms after Publish. The check before it was at 400 ms, so the two lie either side of the
  // half-second limit.
  gNowNs += 200'000'000;
  EXPECT_DOUBLE_EQ(plug->GetLoudnessReadout(), -150.0);
  plug->OnIdleTick();
  EXPECT_EQ(plug->mLoudnessText, "-infLUFS S");
  Publish(-13.0, -16.0);
  EXPECT_DOUBLE_EQ(plug->GetLoudnessReadout(), -13.0) << "a new block is fresh again";
  plug->mLoudnessIntegrated = true;
  gNowNs += 5'000'000'000;
  EXPECT_DOUBLE_EQ(plug->GetLoudnessReadout(), -16.0) << "the integrated value stays while audio is stopped";
  plug->OnIdleTick();
  EXPECT_EQ(plug->mLoudnessText, "\u221216.0LUFS I");
}

TEST_F(LoudnessPill, ClickTogglesDoubleClickRestartsAndTheRightButtonDoesNothing)
{
  Click(812.f, 296.f);
  EXPECT_TRUE(plug->mLoudnessIntegrated);
  EXPECT_FALSE(plug->mLoudnessResetRequested.load());
  Click(812.f, 296.f);
  EXPECT_FALSE(plug->mLoudnessIntegrated);

  // A left double click: two toggles cancel, the integrated measurement starts afresh.
  DoubleClick(812.f, 296.f);
  EXPECT_FALSE(plug->mLoudnessIntegrated);
  // The exchange also clears the request, otherwise the right-button check at the end would find
  // it still set.
  EXPECT_TRUE(plug->mLoudnessResetRequested.exchange(false));

  const IMouseMod right(false, true);
  // Far enough from the double click that the next press is not joined to it; the two right
  // presses, 0.1 s apart, are meant to pair up.
  t += 10.0;
  Press(right, t);
  Press(right, t + 0.1);
  EXPECT_FALSE(plug->mLoudnessIntegrated) << "a right click or double click keeps the mode";
  EXPECT_FALSE(plug->mLoudnessResetRequested.load()) << "and the integrated value";
}

} // namespace
