// The editor's controls drawn for real under Xvfb: a test panel at 1x and 2x
// with a few pixel colours checked, and typing into a field through X key
// events (also where X offers no input method).
#include <gtest/gtest.h>

#include <memory>

#include "editor/controls/LevelMeters.h"
#include "plugin/editor/PluginReadouts.h"
#include "editor/controls/RingKnobControl.h"
#include "editor/controls/Switches.h"
#include "editor/controls/TypedValueControls.h"
#include "plugin/Ulvanto.h"
#include "framework/graphics/IGraphicsNanoVG.h"
#include "framework/graphics/OnScreen.h"
#include "framework/graphics/IGraphicsTestAccess.h"

using namespace iplug;
using namespace onscreen;
using namespace orvessa::controls;
using namespace orvessa::controls::limiter_panel;
using namespace orvessa::controls::typed_value;

namespace {

// Draws one panel of the editor's controls in a real X window and checks it from outside, by
// screenshot pixels and by key events. Both tests make a plug-in and a graphics object, join them
// with SetUI, and let Panel::Build set the parameters before it attaches the controls. The colour
// test compares pixels with colours blended by Over; the typing test ticks the graphics until the
// sent keys have arrived. Meter timing hangs on gNowNs, which the fixture installs as the clock
// and which moves only when Build advances it, so the meters stand still while the frame is drawn.
int64_t gNowNs = 1'000'000'000;
int64_t FakeNow() { return gNowNs; }

const IColor kBackground(255, 10, 10, 10);
const IColor kAccent(255, 40, 200, 120);
// The low alpha matters to the pixel checks: over kBackground it comes out as 10 + 36/255 * 240,
// about 44 per channel.
const IColor kRing(36, 250, 250, 250);
const IText kValueText(12.5f, IColor(133, 250, 250, 250), "Roboto-Regular");
const IText kEntryText(12.5f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f,
                       IColor(255, 30, 30, 30), IColor(255, 250, 250, 250));
const IText kPillText(11.f, IColor(255, 250, 250, 250), "Roboto-Regular");

// Every control kind in a known state on the plug-in's parameters.
struct Panel
{
  Ulvanto& plug;
  IGraphicsNanoVG& g;
  // Kept so that the tests can tell which control has the text entry open.
  TypedCaptionControl* caption = nullptr;

  void Build()
  {
    // Takes plain values, not normalized ones. It has to run before the controls are added,
    // because Add copies each parameter's value into its control at that moment.
    auto set = [&](int idx, double v) { plug.GetParam(idx)->Set(v); };
    set(kGain, -24.0);
    set(kAmount, 100.0);
    set(kLimiterCeiling, 0.0);
    set(kEqLow, -100.0);
    set(kEqMid, 0.0);
    set(kEqHigh, 100.0);
    set(kBypass, 0.0);
    set(kWidthActive, 0.0);
    set(kLimiterTruePeak, 1.0);
    set(kLimiterHiQuality, 0.0);
    set(kLevelMatch, 1.0);
    g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g.AttachPanelBackground(kBackground);
    g.EnableMouseOver(true);
    const IVStyle style = IVStyle()
                            .WithShowLabel(false)
                            .WithShowValue(false)
                            .WithDrawShadows(false)
                            .WithColor(kFG, IColor(255, 40, 40, 40))
                            .WithColor(kPR, IColor(255, 60, 60, 60))
                            .WithColor(kFR, IColor(255, 250, 250, 250))
                            .WithColor(kX1, kAccent);
    // The knobs are 60 wide and 80 apart, so their centres lie at x = 70, 150, 230, 310, 390 and
    // 470, which the pixel checks use. The first three start their arc at -135 degrees; the EQ
    // knobs start at 0, the top, so their arc can grow to either side.
    const int knobs[6] = {kGain, kAmount, kLimiterCeiling, kEqLow, kEqMid, kEqHigh};
    for (int i = 0; i < 6; ++i)
    {
      const float x = 40.f + 80.f * static_cast<float>(i);
      Add(new RingKnobControl(IRECT(x, 40, x + 60, 100), knobs[i], style, i < 3 ? -135.f : 0.f, kRing));
    }
    // The centre of this rectangle, (70, 111), is where OpenEntry clicks; move them together.
    caption = Add(new TypedCaptionControl(IRECT(30, 104, 110, 118), kGain, kValueText, kEntryText));
    Add(new EqValueControl(IRECT(288, 104, 332, 116), kEqLow, kValueText, kEntryText));
    // litWhenOff is for a parameter whose off state is the active one: kBypass at 0 reads ACTIVE
    // and has its dot lit.
    const struct
    {
      int param;
      const char *off, *on;
      bool litWhenOff;
    } pills[4] = {{kBypass, "ACTIVE", "BYPASSED", true},
                  {kWidthActive, "BYPASSED", "ACTIVE", false},
                  {kLimiterTruePeak, "TRUE PEAK", "TRUE PEAK", false},
                  {kLimiterHiQuality, "HI-QUALITY", "HI-QUALITY", false}};
    for (int i = 0; i < 4; ++i)
    {
      const float x = 120.f + 120.f * static_cast<float>(i);
      auto* pill = Add(new PillToggleControl(IRECT(x, 150, x + 100, 172), pills[i].param, pills[i].off, pills[i].on,
                                             kPillText, 1.f, kAccent, pills[i].litWhenOff));
      // True peak was set to 1 above, so this pill is held and is drawn faded, as the test checks.
      if (pills[i].param == kLimiterHiQuality)
        pill->mHeldFunc = IsTruePeakOn{plug};
    }
    Add(new LevelMatchControl(IRECT(618, 47, 736, 77), IRECT(533, 47, 603, 77), kLevelMatch, [] { return -3.f; }));
    Add(new LinkLockControl(IRECT(644, 164, 676, 192), kLimiterLink, kAccent));
    // Shares its parameter with the lock before it. The value is forced to 1 after Add, since Add
    // would overwrite it with the parameter's.
    Add(new LinkLockControl(IRECT(700, 164, 732, 192), kLimiterLink, kAccent))->SetValue(1.0);
    Add(new WidthReadoutControl(
      IRECT(620, 200, 724, 336), kAccent, [](int band) { return band == 1 ? 4.0 : 9.0; }, [] { return 2; }));

    const IText caption(12.f, IColor(133, 250, 250, 250)), value(12.f, IColor(255, 250, 250, 250)),
      ticks(10.f, IColor(97, 250, 250, 250), nullptr, EAlign::Far);
    OutputMeterConfig in;
    in.caption = "IN";
    in.rangeDb = 36.f;
    in.ticksDb = {0, -12, -24, -36};
    in.showRms = true;
    in.bandFunc = GetInputTargetBand{plug};
    auto* inMeter =
      Add(new OutputMeterControl(IRECT(20, 200, 90, 380), IRECT(54, 208, 68, 336), kAccent, caption, value, ticks, in));
    OutputMeterConfig out;
    out.rangeDb = 36.f;
    out.ticksDb = {0, -12, -24, -36};
    out.showRms = true;
    out.markerFunc = GetCeilingDb{plug};
    auto* outMeter = Add(new OutputMeterControl(IRECT(796, 200, 862, 340), IRECT(828, 208, 842, 309), kAccent, caption,
                                                value, ticks, out));
    auto* low = Add(new ReductionMeterControl(IRECT(110, 200, 144, 380), IRECT(120, 208, 132, 328), caption, value,
                                              ReductionMeterConfig{"LOW", 1.f, 3.f, kAccent}));
    // Mid-fall: half a second after a peak of -6 dB, its hold line still up.
    gNowNs += 300'000'000;
    // Levels are linear: 0.5 is about -6 dB and 0.05 about -26 dB.
    inMeter->UpdateLevels(0.5f, 0.05f);
    outMeter->UpdateLevels(0.9f, 0.2f);
    // Setting the value first puts the bar at 9 dB at once; the step then registers that peak for
    // the hold line.
    low->mBallistics.valueDb = 9.f;
    MeterBallistics::Step(low->mBallistics, 9.f, 30.f, 0.f);
    gNowNs += 500'000'000;
    inMeter->UpdateLevels(0.f, 0.f);
    outMeter->UpdateLevels(0.f, 0.f);
    // The input is now 0 dB, so the bar falls while the hold line stays at 9 dB. The test sees
    // both: an empty bar at y = 260 and the line at y = 298.
    MeterBallistics::Step(low->mBallistics, 0.f, 30.f, 0.f);
  }
  template <class C> C* Add(C* c)
  {
    g.AttachControl(c);
    // Controls without a parameter get null here and keep the value they were made with.
    if (const IParam* p = plug.GetParam(c->GetParamIdx()))
      c->SetValueFromDelegate(p->GetNormalized());
    return c;
  }
  // Opens the gain caption's field: its text selected.
  void OpenEntry()
  {
    g.OnMouseDown(70, 111, IMouseMod(true), 1.0);
    g.OnMouseUp(70, 111, IMouseMod(true));
  }
};

// A colour drawn with alpha over another.
IColor Over(const IColor& top, const IColor& under, float weight = 1.f)
{
  // weight scales the alpha further, for parts drawn faded as a whole, such as the held pill at
  // 0.55.
  const float a = static_cast<float>(top.A) / 255.f * weight;
  auto mix = [a](int t, int u) {
    // Adding 0.5 before the cut to int rounds to nearest, which holds because the mix is never
    // negative.
    return static_cast<int>(static_cast<float>(u) + a * static_cast<float>(t - u) + 0.5f);
  };
  return IColor(255, mix(top.R, under.R), mix(top.G, under.G), mix(top.B, under.B));
}

// x and y are panel coordinates at 1x; scale tells the image lookup how to find the pixel, so one
// set of positions serves both sizes.
void Expect(const Image& img, float x, float y, float scale, const IColor& want, const char* where)
{
  SCOPED_TRACE(testing::Message() << where << " at " << x << "," << y << " (" << scale << "x)");
  ExpectNear(img.At(x, y, scale), want.R, want.G, want.B, where);
}

// Installs the fake clock before a panel is built and takes it out afterwards, so that other tests
// do not run on a clock that stands still.
class ControlsOnScreen : public ::testing::Test
{
protected:
  void SetUp() override { SetSteadyClock(&FakeNow); }
  void TearDown() override { SetSteadyClock(nullptr); }
};

TEST_F(ControlsOnScreen, TestPanelAtOneAndTwo)
{
  REQUIRE_X();
  // Twice 880 by 382, so the same host window has room for the panel at both scales.
  HostWindow host(1760, 764);
  ASSERT_NE(host.display, nullptr);
  for (float scale : {1.f, 2.f})
  {
    // Declared before the graphics object, which refers to it, so that it is destroyed after it.
    Ulvanto plug(InstanceInfo{});
    IGraphicsNanoVG g(plug, 880, 382, 60, scale);
    ASSERT_TRUE(g.OpenWindow(host.Parent()));
    plug.SetUI(&g);
    Panel panel{plug, g};
    panel.Build();
    // The field must be open before the screenshot, as its background is one of the colours
    // checked.
    panel.OpenEntry();
    ASSERT_EQ(g.GetControlInTextEntry(), panel.caption);
    const std::string path = TempPng(scale == 1.f ? "controls_1x.png" : "controls_2x.png");
    ASSERT_TRUE(g.SaveScreenshot(path.c_str()));
    Image img;
    ASSERT_TRUE(img.Load(path));
    EXPECT_EQ(img.w, static_cast<int>(880 * scale));

    const IColor meterBg = Over(IColor(18, 250, 250, 250), kBackground);
    Expect(img, 5, 5, scale, kBackground, "background");
    // Knobs: the ring alone at the minimum, the value arc over it at the maximum.
    Expect(img, 70 + 29.5f, 70, scale, Over(kRing, kBackground), "gain at its minimum: ring only");
    // The knob's centre is x = 230 and its radius 30, so this pixel lies half a unit inside the
    // right edge, where an arc from -135 degrees has passed on its way to the maximum.
    Expect(img, 230 + 29.5f, 70, scale, kAccent, "ceiling at its maximum: value arc");
    // The left edge this time: below 0 the EQ arc runs anticlockwise from the top.
    Expect(img, 310 - 29.5f, 70, scale, kAccent, "EQ low at its minimum: arc from the top to the left");
    Expect(img, 390 + 29.5f, 70, scale, Over(kRing, kBackground), "EQ mid at 0: ring only");
    Expect(img, 70, 70 + 12, scale, IColor(255, 40, 40, 40), "a handle");
    // Pills: the dot lit, unlit, and held at 0.55.
    const IColor pillFill(255, 20, 20, 20);
    Expect(img, 120 + 9.1f, 161, scale, kAccent, "ACTIVE pill's lit dot");
    Expect(img, 240 + 9.1f, 161, scale, Over(IColor(56, 250, 250, 250), pillFill), "bypassed Width pill's dot");
    Expect(img, 480 + 9.1f, 161, scale, Over(kAccent, pillFill, 0.55f), "held HI-QUALITY pill's dot");
    // Near the right end of the pill, away from the dot and the label.
    Expect(img, 480 + 95.f, 161, scale, Over(pillFill, kBackground, 0.55f), "held pill's fill");
    // Meters: background, the reduction bar, the bracket beside it.
    Expect(img, 126, 260, scale, meterBg, "LOW meter's empty bar");
    Expect(img, 126, 298, scale, IColor(255, 250, 250, 250), "LOW meter's hold line at 9 dB");
    // The bar's top is y = 208 and 9 dB is expected at 298, so a dB takes 10 units. This pixel is
    // at 2 dB, inside the bracket's 1 to 3.
    Expect(img, 126, 228, scale, Over(kAccent.WithAlpha(61), meterBg), "LOW bracket over the bar, 1 to 3 dB");
    // The bar ends at x = 132, so the stroke is looked for 7 units to its right.
    Expect(img, 139, 228, scale, kAccent, "LOW bracket's stroke");
    // Six units above the bar's bottom at 336, low enough for both falling bars to cover it. The
    // colours are blended in drawing order: background, peak, RMS.
    Expect(img, 61, 330, scale, Over(kAccent.WithAlpha(229), Over(kAccent.WithAlpha(81), meterBg)),
           "IN meter's RMS bar over its faint peak bar");
    // The open field: its background where no text or selection is.
    Expect(img, 31.5f, 105.5f, scale, IColor(255, 30, 30, 30), "text field");
    // Detached while both objects still exist, so the plug-in is not left with a pointer to
    // graphics that are about to go.
    plug.SetUI(nullptr);
    g.CloseWindow();
  }
}

TEST_F(ControlsOnScreen, TypingIntoAFieldThroughX)
{
  REQUIRE_X();
  HostWindow host(900, 400);
  ASSERT_NE(host.display, nullptr);
  Ulvanto plug(InstanceInfo{});
  IGraphicsNanoVG g(plug, 880, 382, 60, 1.f);
  ASSERT_TRUE(g.OpenWindow(host.Parent()));
  plug.SetUI(&g);
  Panel panel{plug, g};
  panel.Build();
  ASSERT_TRUE(g.SaveScreenshot(TempPng("controls_typing.png").c_str())); // mapped and drawn
  panel.OpenEntry();
  const auto child = static_cast<Window>(g.GetNativeWindow());
  // The field takes the keyboard focus from the host's window.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(host.display, &focus, &revert);
  EXPECT_EQ(focus, child);
  // Key events arrive asynchronously, so this ticks until the text matches, for up to 500 rounds
  // of 2 ms, and stops early if the field closes. A failed ASSERT in here leaves only the lambda,
  // not the test.
  auto typeAndWait = [&](const std::vector<std::pair<KeySym, unsigned>>& keys, const std::string& want) {
    for (const auto& [sym, state] : keys)
      SendKey(host.display, child, sym, state);
    for (int i = 0; i < 500 && IGraphicsTestAccess::GetTextEntryEditor(g) &&
                    IGraphicsTestAccess::GetTextEntryEditor(g)->Text() != want;
         ++i)
    {
      g.OnTick();
      usleep(2000);
    }
    ASSERT_NE(IGraphicsTestAccess::GetTextEntryEditor(g), nullptr);
    EXPECT_EQ(IGraphicsTestAccess::GetTextEntryEditor(g)->Text(), want);
  };
  // Shift+"," types "<" (US map), with or without an input method.
  typeAndWait({{XK_minus, 0}, {XK_3, 0}, {XK_comma, ShiftMask}}, "-3<");
  // Backspace takes the "<" off "-3<", then ".5" is added to the remaining "-3".
  typeAndWait({{XK_BackSpace, 0}, {XK_period, 0}, {XK_5, 0}}, "-3.5");
  // Return commits the text and closes the field, which the loop waits for before the parameter is
  // read.
  SendKey(host.display, child, XK_Return, 0);
  for (int i = 0; i < 200 && g.GetControlInTextEntry(); ++i)
  {
    g.OnTick();
    usleep(2000);
  }
  EXPECT_EQ(g.GetControlInTextEntry(), nullptr);
  EXPECT_DOUBLE_EQ(plug.GetParam(kGain)->Value(), -3.5);
  // The host's window has the focus back.
  XGetInputFocus(host.display, &focus, &revert);
  EXPECT_EQ(focus, host.window);
  plug.SetUI(nullptr);
  g.CloseWindow();
}

} // namespace
