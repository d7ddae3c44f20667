// The pills, the Level Match switch, the link lock, the width readout and the
// ring knob, on a plug-in object with an open editor.
#include "EditorFixture.h"

#include "plugin/editor/PluginReadouts.h"
#include "editor/controls/RingKnobControl.h"
#include "editor/controls/Switches.h"
#include "dsp/LevelMatch.h"

using namespace iplug;
using namespace orvessa::controls;

namespace {

// Opaque on purpose: the pills are handed this colour at alpha 20, yet a lit LED must come out at
// 255, so the control may take only the hue from its argument.
const IColor kAccent(255, 40, 200, 120);
const IColor kLedOff(56, 250, 250, 250);

class Switches : public editortest::EditorFixture
{
};

TEST_F(Switches, PillsOverTheirFiveUses)
{
  struct Case
  {
    // The last row is the only held one: its value is 0.0, yet it must draw lit, because holding
    // overrides the parameter's own state.
    int param;
    const char *off, *on;
    bool litWhenOff, held;
    double value;
    const char* text;
    bool lit;
  };
  const Case cases[] = {
    {kBypass, "ACTIVE", "BYPASSED", true, false, 0.0, "ACTIVE", true},
    {kBypass, "ACTIVE", "BYPASSED", true, false, 1.0, "BYPASSED", false},
    {kWidthActive, "BYPASSED", "ACTIVE", false, false, 1.0, "ACTIVE", true},
    {kLimiterActive, "BYPASSED", "ACTIVE", false, false, 0.0, "BYPASSED", false},
    {kLimiterTruePeak, "TRUE PEAK", "TRUE PEAK", false, false, 1.0, "TRUE PEAK", true},
    {kLimiterHiQuality, "HI-QUALITY", "HI-QUALITY", false, false, 0.0, "HI-QUALITY", false},
    {kLimiterHiQuality, "HI-QUALITY", "HI-QUALITY", false, true, 0.0, "HI-QUALITY", true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.text << (c.held ? " held" : "") << " value " << c.value);
    // Each row reuses the same rectangle, so the previous pill has to go before clicks at (150,
    // 110) can be meant for the new one.
    g->RemoveAllControls();
    // Written before c.param because one row tests kLimiterTruePeak itself: it gets 0.0 here and
    // 1.0 on the next line. Swapped, the row would end at 0.0 and fail.
    Set(kLimiterTruePeak, c.held ? 1.0 : 0.0);
    Set(c.param, c.value);
    auto* pill =
      Attach(new PillToggleControl(IRECT(100, 100, 200, 122), c.param, c.off, c.on,
                                   IText(11.f, IColor(255, 250, 250, 250)), 1.f, kAccent.WithAlpha(20), c.litWhenOff));
    // Both Hi-Quality rows get the hold function, so the unheld one also proves that it reports
    // false while True Peak is off.
    if (c.param == kLimiterHiQuality)
      pill->mHeldFunc = IsTruePeakOn{*plug};
    const auto r = Drawn(pill);
    ASSERT_EQ(r.size(), 4u);
    const float blend = c.held ? 0.55f : 1.f;
    EXPECT_EQ(r[0].op, "FillRoundRect");
    // The corner radius 11 is half the 22 px height, which makes the ends full half circles.
    EXPECT_EQ(r[0].geometry, (std::vector<float>{100, 100, 200, 122, 11}));
    EXPECT_EQ(r[1].color, c.lit ? IColor(107, 250, 250, 250) : IColor(56, 250, 250, 250));
    EXPECT_EQ(r[2].op, "FillEllipse");
    EXPECT_EQ(r[2].color, c.lit ? kAccent : kLedOff); // the accent at full alpha
    // A 5 px dot centred on y 111, the pill's middle, and inset 6.6 px from the left edge. The
    // text box below starts where the dot ends and keeps the same 6.6 px on the right: 200 - 6.6 =
    // 193.4.
    EXPECT_EQ(r[2].geometry, (std::vector<float>{106.6f, 108.5f, 111.6f, 113.5f}));
    EXPECT_EQ(r[3].text, c.text);
    EXPECT_EQ(r[3].geometry, (std::vector<float>{111.6f, 100, 193.4f, 122}));
    for (const auto& rec : r)
      EXPECT_FLOAT_EQ(rec.blend, blend);

    // A click toggles; a held pill ignores clicks and double clicks alike.
    handler.edits.clear();
    Click(150, 110);
    EXPECT_EQ(Value(c.param), c.held ? c.value : 1.0 - c.value);
    DoubleClick(150, 110);
    EXPECT_EQ(Value(c.param), c.held ? c.value : plug->GetParam(c.param)->GetDefault());
  }
}

TEST_F(Switches, ADoubleClickTogglesThenRestoresTheDefault)
{
  auto* pill = Attach(new PillToggleControl(IRECT(100, 100, 200, 122), kWidthActive, "BYPASSED", "ACTIVE", IText(11.f),
                                            1.f, kAccent, false));
  ASSERT_EQ(Value(kWidthActive), 1.0);
  // The value is checked before the release, which pins the toggle to the press. The next press
  // comes 0.2 s later at the same point, so it counts as a double click.
  g->OnMouseDown(150, 110, IMouseMod(true), 1.0);
  EXPECT_EQ(Value(kWidthActive), 0.0);
  g->OnMouseUp(150, 110, IMouseMod(true));
  g->OnMouseDown(150, 110, IMouseMod(true), 1.2);
  g->OnMouseUp(150, 110, IMouseMod(true));
  EXPECT_EQ(Value(kWidthActive), 1.0);
  EXPECT_EQ(pill->GetValue(), 1.0);
  // Both presses are complete gestures of begin, value and end; the restore is not folded into the
  // first one.
  EXPECT_EQ(handler.Kinds(), "b3 p3 e3 b3 p3 e3");
}

TEST_F(Switches, LevelMatchReadoutAndItsInertArea)
{
  float gain = -3.f;
  auto* lm =
    Attach(new LevelMatchControl(IRECT(618, 47, 736, 77), IRECT(533, 47, 603, 77), kLevelMatch, [&] { return gain; }));
  // The control covers both rectangles, left edge from the readout and right edge from the switch,
  // so it also receives clicks on the readout and must ignore them itself.
  EXPECT_EQ(lm->GetRECT(), IRECT(533, 47, 736, 77));
  auto texts = Only(Drawn(lm), "DrawText");
  ASSERT_EQ(texts.size(), 1u); // off: the caption only
  EXPECT_EQ(texts[0].text, "LEVEL MATCH");
  EXPECT_EQ(texts[0].color, IColor(255, 250, 250, 250));
  Click(560, 60); // the readout area does nothing
  EXPECT_EQ(Value(kLevelMatch), 0.0);
  EXPECT_TRUE(handler.edits.empty());
  Click(650, 60);
  EXPECT_EQ(Value(kLevelMatch), 1.0);
  texts = Only(Drawn(lm), "DrawText");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].color, IColor(255, 255, 157, 46));
  // The literal is split because a hex escape takes every hex digit that follows: joined, the 3
  // would become part of \x92.
  EXPECT_EQ(texts[1].text, "\xE2\x88\x92"
                           "3.0 dB");
  EXPECT_EQ(texts[1].geometry, (std::vector<float>{533, 47, 603, 77}));
  EXPECT_EQ(texts[1].color, IColor(255, 255, 157, 46));
  lm->mGainFunc = nullptr;
  // Index 1 exists only because the switch is still on; without a gain function the readout falls
  // back to zero instead of disappearing.
  EXPECT_EQ(Only(Drawn(lm), "DrawText")[1].text, "0.0 dB");
}

TEST_F(Switches, LevelMatchGainIsTheCancellingGainCappedAt12)
{
  const GetLevelMatchGainDb gain{*plug};
  // Inside this loop g is the gain in dB and hides the fixture's graphics object.
  for (double g : {-24.0, -6.0, 0.0, 6.0})
  {
    Set(kGain, g);
    // The cap works upwards only: a predicted change of -20 dB gives 12, one of +20 dB gives -20.
    const double want = std::min(12.0, -PredictLoudnessChange(plug->TakeParamSnapshot(), 2));
    EXPECT_FLOAT_EQ(gain(), static_cast<float>(want)) << g;
  }
  // The loop would also pass if no gain reached the cap; this shows that -24 dB does.
  Set(kGain, -24.0);
  EXPECT_EQ(gain(), 12.f);
}

TEST_F(Switches, LinkLockOpenClosedAndHover)
{
  auto* lock = Attach(new limiter_panel::LinkLockControl(IRECT(644, 164, 676, 192), kLimiterLink, kAccent));
  auto r = Drawn(lock);
  ASSERT_EQ(r.size(), 3u); // outlined body, shackle, its right leg
  EXPECT_EQ(r[0].op, "DrawRoundRect");
  EXPECT_EQ(r[0].color, IColor(107, 250, 250, 250));
  EXPECT_EQ(r[1].geometry, (std::vector<float>{664, 171, 4, -90, 90})); // lifted and shifted right
  g->OnMouseMove(660, 178, IMouseMod());
  // Hovering must mark the control dirty, or the brighter outline would wait for some other
  // redraw.
  EXPECT_TRUE(lock->IsDirty());
  EXPECT_EQ(Drawn(lock)[0].color, IColor(190, 250, 250, 250));
  Click(660, 178);
  EXPECT_EQ(Value(kLimiterLink), 1.0);
  r = Drawn(lock);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].op, "FillRoundRect");
  EXPECT_EQ(r[0].color, kAccent);
  // Closed, the shackle is centred on x 660, the middle of the rectangle; open, it sat 4 px
  // further right and 3 px higher.
  EXPECT_EQ(r[1].geometry, (std::vector<float>{660, 174, 4, -90, 90}));
  EXPECT_EQ(r[4].geometry, (std::vector<float>{644, 181.5f, 651, 181.5f}));
  EXPECT_EQ(r[5].color, kAccent.WithAlpha(153));
}

TEST_F(Switches, WidthReadout)
{
  int channels = 1;
  // Captured by reference, like the channel count, so later assignments change what the same
  // control draws.
  double lift = 8.0;
  auto* w = Attach(new WidthReadoutControl(
    IRECT(444, 172, 548, 308), kAccent, [&](int) { return lift; }, [&] { return channels; }));
  // Still 0 although the function would return 1: attaching does not record a count.
  EXPECT_EQ(w->mLastChannelCount, 0);
  auto texts = Only(Drawn(w), "DrawText");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "mono track:");
  EXPECT_EQ(texts[1].text, "nothing to widen");
  EXPECT_TRUE(Only(Drawn(w), "FillRect").empty());
  channels = 2;
  auto fills = Only(Drawn(w), "FillRect");
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[1].geometry, (std::vector<float>{482, 204, 506, 210})); // 8 dB fills the bar
  EXPECT_EQ(fills[1].color, kAccent);
  lift = 20.0;
  // A lift of 20 dB ends at the same right edge as 8 dB, so the fill is clamped to its bar.
  EXPECT_EQ(Only(Drawn(w), "FillRect")[1].geometry[2], 506.f);
  // The plug-in's own side lift: with Width Active off both rows read +0.0, bars empty.
  w->mSideLiftFunc = GetSideLiftDb{*plug};
  Set(kWidthActive, 0.0);
  texts = Only(Drawn(w), "DrawText");
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[2].text, "+0.0");
  EXPECT_EQ(texts[4].text, "+0.0");
  EXPECT_EQ(texts[5].text, "set by AMOUNT");
  // Four fills drop to two at zero lift: the bars' backgrounds stay and the accent parts are left
  // out.
  EXPECT_EQ(Only(Drawn(w), "FillRect").size(), 2u);
}

TEST_F(Switches, SideLiftFollowsTheTuningRow)
{
  const GetSideLiftDb lift{*plug};
  const auto& row = kGlueTuning.table[kGlueSideLiftDb][2];
  Set(kAmount, 200.0);
  // The points lie 12.5 apart, so an amount of 200 reads index 200 / 12.5 = 16, and 106.25 falls
  // at 8.5, the mean of entries 8 and 9.
  EXPECT_DOUBLE_EQ(lift(2), row[16]);
  Set(kAmount, 106.25); // halfway between the points at 100 and 112.5
  EXPECT_DOUBLE_EQ(lift(2), 0.5 * (row[8] + row[9]));
  EXPECT_EQ(lift(-1), 0.0);
}

TEST_F(Switches, RingKnobDrawsTheFullRingThenTheValueArcFromItsAnchor)
{
  const IColor ring(36, 250, 250, 250);
  const IVStyle style = IVStyle().WithShowLabel(false).WithShowValue(false);
  struct Case
  {
    int param;
    float anchor;
    double plain;
    // Start and end angles of the value arc in degrees, the smaller first: below its anchor of 0
    // the EQ arc runs from -135 to 0, not from 0 to -135.
    float a1, a2;
  };
  const Case cases[] = {
    {kGain, -135.f, -24.0, -135.f, -135.f}, {kGain, -135.f, 24.0, -135.f, 135.f}, {kEqLow, 0.f, 0.0, 0.f, 0.f},
    {kEqLow, 0.f, -100.0, -135.f, 0.f},     {kEqLow, 0.f, 100.0, 0.f, 135.f},
  };
  for (const auto& c : cases)
  {
    g->RemoveAllControls();
    Set(c.param, c.plain);
    auto* knob = Attach(new RingKnobControl(IRECT(100, 100, 160, 160), c.param, style, c.anchor, ring));
    const auto arcs = Only(Drawn(knob), "DrawArc");
    // A value sitting on its anchor still has to record an arc, of zero length. More arcs may
    // follow; only the first two are fixed.
    ASSERT_GE(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].color, ring);
    EXPECT_EQ(arcs[0].geometry, (std::vector<float>{130, 130, 30, -135, 135}));
    EXPECT_EQ(arcs[0].thickness, 2.f);
    EXPECT_NEAR(arcs[1].geometry[3], c.a1, 1e-3) << c.param << " " << c.plain;
    EXPECT_NEAR(arcs[1].geometry[4], c.a2, 1e-3) << c.param << " " << c.plain;
  }
}

} // namespace
