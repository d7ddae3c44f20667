// The loudness readout: its number text, the short-term value going stale when the
// audio stops, and the pill's clicks in the plug-in's own editor.
#include <cmath>
#include <vector>

#include "EditorFixture.h"
#include "support/UlvantoTestAccess.h"
#include "editor/EditorStyle.h"
#include "editor/controls/LoudnessPill.h"
#include "editor/controls/MeterBallistics.h"

using editortest::EditorFixture;
using iplug::IMouseMod;

namespace {

// Tests the loudness readout with generated sine blocks and a clock set by hand, so that going
// stale needs no waiting. The fixture installs FakeNow before the editor opens, Feed sends audio
// through the chain, and the tests compare readout, drawn number and mode with what the chain
// measured. Feeding does not move gNowNs: time passes only where a test adds to it, and it is not
// set back between tests.
int64_t gNowNs = 1'000'000'000;
int64_t FakeNow() { return gNowNs; }

TEST(LoudnessText, Formatting)
{
  struct Case
  {
    double lufs;
    const char* text;
  };
  // Below -70 and for NaN the text is -inf, while -70.0 itself is still a number. A number's minus
  // is U+2212, and a value that rounds to zero has no sign: -0.05 gives 0.0, -0.06 gives a minus
  // and 0.1.
  const Case cases[] = {
    {-150.0, "-inf"},     {-70.1, "-inf"}, {std::nan(""), "-inf"}, {-70.0, "\u221270.0"}, {-14.04, "\u221214.0"},
    {-0.06, "\u22120.1"}, {-0.05, "0.0"},  {-0.01, "0.0"},         {0.0, "0.0"},          {1.3, "1.3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatLoudness(c.lufs), c.text) << c.lufs;
}

class LoudnessPill : public EditorFixture
{
protected:
  void SetUp() override
  {
    orvessa::controls::SetSteadyClock(&FakeNow);
    EditorFixture::SetUp();
    OpenPluginEditor();
    pill = g->GetControlWithTag(kCtrlTagLoudness);
    ASSERT_NE(pill, nullptr);
  }
  void TearDown() override
  {
    // The base fixture is torn down first, so that its teardown still runs on the fake clock.
    EditorFixture::TearDown();
    orvessa::controls::SetSteadyClock(nullptr);
  }
  // Audio through the plug-in's chain with the editor's metering on: a 1 kHz sine of
  // the given peak for the given seconds, in blocks of 480 frames.
  void Feed(double peak, double seconds)
  {
    std::vector<double> left(480), right(480);
    double* ch[2] = {left.data(), right.data()};
    // 100 blocks of 480 frames make one second at 48 kHz: 3.0 seconds are 300 blocks, 0.01 is a
    // single one.
    for (int block = 0; block < static_cast<int>(seconds * 100); ++block)
    {
      for (int i = 0; i < 480; ++i)
        left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] =
          peak * std::sin(2.0 * M_PI * 1000.0 * (mFrame + i) / 48000.0);
      // Counts on across blocks and calls, so the sine continues without a jump in phase.
      mFrame += 480;
      plug->Chain().Process(ch, 2, 480, false, true);
    }
  }
  int64_t mFrame = 0;
  std::string ShownNumber()
  {
    // The first text drawn is the number; the unit is not looked at here.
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
  EXPECT_DOUBLE_EQ(plug->GetLoudnessReadout(), -150.0) << "nothing measured yet";
  Feed(0.1, 3.0);
  const double shortTerm = plug->Chain().ShortTermLufs();
  ASSERT_GT(shortTerm, -40.0);
  EXPECT_DOUBLE_EQ(plug->GetLoudnessReadout(), shortTerm);
  EXPECT_EQ(ShownNumber(), FormatLoudness(shortTerm));
  // 400 ms after the last block the value still holds; the next step makes it 600 ms, past the
  // half second.
  gNowNs += 400'000'000;
  EXPECT_DOUBLE_EQ(plug->GetLoudnessReadout(), shortTerm);
  gNowNs += 200'000'000;
  EXPECT_DOUBLE_EQ(plug->GetLoudnessReadout(), -150.0);
  plug->OnIdleTick();
  EXPECT_EQ(UlvantoTestAccess::LoudnessText(*plug), "-infLUFS S");
  Feed(0.1, 0.01);
  EXPECT_GT(plug->GetLoudnessReadout(), -40.0) << "a new block is fresh again";
  UlvantoTestAccess::LoudnessIntegrated(*plug) = true;
  gNowNs += 5'000'000'000;
  const double integrated = plug->Chain().IntegratedLufs();
  ASSERT_GT(integrated, -40.0);
  EXPECT_DOUBLE_EQ(plug->GetLoudnessReadout(), integrated) << "the integrated value stays while audio is stopped";
  plug->OnIdleTick();
  EXPECT_EQ(UlvantoTestAccess::LoudnessText(*plug), FormatLoudness(integrated) + "LUFS I");
}

TEST_F(LoudnessPill, ClickTogglesDoubleClickRestartsAndTheRightButtonDoesNothing)
{
  Click(812.f, 296.f);
  EXPECT_TRUE(UlvantoTestAccess::LoudnessIntegrated(*plug));
  Click(812.f, 296.f);
  EXPECT_FALSE(UlvantoTestAccess::LoudnessIntegrated(*plug));

  // A left double click: two toggles cancel, the integrated measurement starts afresh.
  Feed(0.1, 1.0);
  ASSERT_GT(plug->Chain().IntegratedLufs(), -40.0);
  DoubleClick(812.f, 296.f);
  EXPECT_FALSE(UlvantoTestAccess::LoudnessIntegrated(*plug));
  // The restart shows only once a block is processed, and 10 ms are too little audio for a new
  // integrated value.
  Feed(0.1, 0.01);
  EXPECT_DOUBLE_EQ(plug->Chain().IntegratedLufs(), -150.0) << "restarted with the next block";

  Feed(0.1, 1.0);
  const IMouseMod right(false, true);
  // Keeps the first right press far in time from the earlier clicks; the second follows 0.1 later
  // as a double click would.
  t += 10.0;
  Press(right, t);
  Press(right, t + 0.1);
  EXPECT_FALSE(UlvantoTestAccess::LoudnessIntegrated(*plug)) << "a right click or double click keeps the mode";
  Feed(0.1, 0.01);
  EXPECT_GT(plug->Chain().IntegratedLufs(), -40.0) << "and the integrated value";
}

} // namespace
