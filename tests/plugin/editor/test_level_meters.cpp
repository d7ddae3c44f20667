// The level and reduction meters on a clock stepped by hand: what they show,
// when they redraw, and the input target band of the plug-in.
#include "EditorFixture.h"

#include <cmath>
#include <limits>

#include "editor/controls/LevelMeters.h"
#include "plugin/editor/PluginReadouts.h"

using namespace iplug;
using namespace orvessa::controls;
using namespace orvessa::controls::limiter_panel;

namespace {

// The time in nanoseconds that the meters read through FakeNow. It stands still until Advance
// moves it, which makes fall and smoothing times exact.
int64_t gNowNs = 0;
int64_t FakeNow() { return gNowNs; }
void Advance(double seconds) { gNowNs += static_cast<int64_t>(seconds * 1e9); }

const IColor kAccent(255, 40, 200, 120);
const IText kCaption(12.f, IColor(133, 250, 250, 250));
const IText kValue(12.f, IColor(255, 250, 250, 250));
const IText kTicks(10.f, IColor(97, 250, 250, 250), nullptr, EAlign::Far);
// U+2212 in UTF-8, the sign the meters print before numbers. It is not the ASCII hyphen, which
// appears in "-inf".
const std::string kMinus = "\xE2\x88\x92";

class Meters : public editortest::EditorFixture
{
protected:
  void SetUp() override
  {
    // The counter outlives a test, so it is reset here. The clock goes in before the base SetUp,
    // so whatever that builds already sees the stepped time.
    gNowNs = 5'000'000'000;
    SetSteadyClock(&FakeNow);
    EditorFixture::SetUp();
  }
  void TearDown() override
  {
    EditorFixture::TearDown();
    // Cleared last, so the base teardown still runs on the stepped clock.
    SetSteadyClock(nullptr);
  }
  // The second rectangle is the bar: 150 to 278, 128 px for a range of 36 dB, or about 3.56 px per
  // dB. The config comes by value so that a test can add its marker and band functions first.
  OutputMeterControl* In(OutputMeterConfig config = InConfig())
  {
    return Attach(new OutputMeterControl(IRECT(20, 142, 90, 322), IRECT(54, 150, 68, 278), kAccent, kCaption, kValue,
                                         kTicks, std::move(config)));
  }
  static OutputMeterConfig InConfig()
  {
    OutputMeterConfig c;
    c.caption = "IN";
    c.rangeDb = 36.f;
    c.ticksDb = {0, -12, -24, -36};
    c.showRms = true;
    return c;
  }
  // The bar is 120 px high and shows 10 px per dB downwards from y = 158, so it is full at 12 dB.
  // The band runs from 1 to 3 dB.
  ReductionMeterControl* Low()
  {
    return Attach(new ReductionMeterControl(IRECT(298, 142, 332, 322), IRECT(308, 158, 320, 278), kCaption, kValue,
                                            ReductionMeterConfig{"LOW", 1.f, 3.f, kAccent}));
  }
  // The strings in drawing order, which the tests rely on when they index them.
  std::vector<std::string> Texts(const IControl* c)
  {
    std::vector<std::string> out;
    for (const auto& r : Only(Drawn(c), "DrawText"))
      out.push_back(r.text);
    return out;
  }
};

TEST_F(Meters, ValueTexts)
{
  auto* in = In();
  struct Case
  {
    float peak;
    std::string text;
  };
  // Edges of the rounding: -59.5 still reads as -inf while -59.4 is a number, and -0.05 becomes
  // "0.0" with no minus sign.
  const Case level[] = {{-60.f, "-inf"},
                        {-59.5f, "-inf"},
                        {-59.4f, kMinus + "59.4"},
                        {-12.34f, kMinus + "12.3"},
                        {-0.05f, "0.0"},
                        {-0.01f, "0.0"},
                        {0.f, "0.0"},
                        {2.5f, "2.5"}};
  for (const auto& c : level)
  {
    // Written straight into the ballistics, so no clock or hold is involved; the printed value
    // follows the held peak, not the bar.
    in->Ballistics().peakDb = c.peak;
    const auto t = Texts(in);
    // Four ticks, the caption, then the value.
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0], "0");
    EXPECT_EQ(t[1], kMinus + "12");
    EXPECT_EQ(t[3], kMinus + "36");
    EXPECT_EQ(t[4], "IN");
    EXPECT_EQ(t[5], c.text) << c.peak;
  }
  auto* gr = Low();
  // Reduction is stored as a positive number and printed with a minus once it rounds to at least
  // 0.1.
  const Case reduction[] = {{0.f, "0.0"}, {0.049f, "0.0"}, {0.05f, kMinus + "0.1"}, {3.f, kMinus + "3.0"}};
  for (const auto& c : reduction)
  {
    gr->mBallistics.peakDb = c.peak;
    EXPECT_EQ(Texts(gr), (std::vector<std::string>{"LOW", c.text})) << c.peak;
  }
}

TEST_F(Meters, ReductionBarHoldLineAndBracket)
{
  auto* gr = Low();
  gr->mBallistics.valueDb = 6.f;
  gr->mBallistics.peakDb = 9.f;
  auto fills = Only(Drawn(gr), "FillRect");
  ASSERT_EQ(fills.size(), 7u); // background, bracket (fill and three strokes), bar, hold line
  EXPECT_EQ(fills[1].geometry, (std::vector<float>{308, 168, 320, 188})); // 1 to 3 dB
  EXPECT_EQ(fills[1].color, kAccent.WithAlpha(61));
  EXPECT_EQ(fills[4].geometry, (std::vector<float>{326, 168, 328, 188}));
  // 6 dB at 10 px per dB reaches from 158 to 218. The hold line below is 2 px thick around 9 dB (y
  // = 248) and sticks out 2 px on both sides of the bar.
  EXPECT_EQ(fills[5].geometry, (std::vector<float>{308, 158, 320, 218}));
  EXPECT_EQ(fills[6].geometry, (std::vector<float>{306, 247, 322, 249}));
  // The hold line only above 0.002 of the scale.
  gr->mBallistics.valueDb = 0.f;
  // 0.024 dB is exactly 0.002 of the 12 dB scale and draws no line; 0.03 does. With the bar at
  // zero, the five fills are the background and the bracket.
  gr->mBallistics.peakDb = 0.024f;
  EXPECT_EQ(Only(Drawn(gr), "FillRect").size(), 5u);
  gr->mBallistics.peakDb = 0.03f;
  EXPECT_EQ(Only(Drawn(gr), "FillRect").size(), 6u);
  // No bracket under 1 px.
  g->RemoveAllControls();
  // A bare control that calls DrawBandBracket with a height chosen to the hundredth of a pixel.
  // The controls were just removed, so gr must not be used from here on.
  struct Bracket : IControl
  {
    float h;
    Bracket(float height) : IControl(IRECT(0, 0, 100, 100)), h(height) {}
    void Draw(IGraphics& g) override { DrawBandBracket(g, IRECT(10, 10, 20, 90), 40.f, 40.f + h, kAccent, nullptr); }
  };
  auto* thin = Attach(new Bracket(0.99f));
  EXPECT_TRUE(Drawn(thin).empty());
  thin->h = 1.f;
  EXPECT_EQ(Drawn(thin).size(), 4u);
}

TEST_F(Meters, LevelMeterMidFallWithRmsHoldLineMarkerAndBand)
{
  OutputMeterConfig config = InConfig();
  config.markerFunc = [] { return -2.f; };
  config.bandFunc = [] { return std::make_pair(-20.f, -8.f); };
  auto* in = In(std::move(config));
  // About -6.02 dB.
  const float peakDb = 20.f * std::log10(0.5f);
  Advance(0.3);
  in->UpdateLevels(0.5f, 0.01f);
  Advance(0.3); // mid-fall, the peak held
  in->UpdateLevels(0.f, 0.f);
  // 0.3 s at 20 dB/s takes 6 dB off the bar, to about -12.02 dB, while the held peak stays.
  EXPECT_NEAR(in->Ballistics().valueDb, peakDb - 6.f, 1e-4);
  EXPECT_NEAR(in->Ballistics().peakDb, peakDb, 1e-4);
  // The smoother has a time constant of 0.3 s. The first tick goes 1 - 1/e of the way to 0.01, the
  // second, fed zero, keeps 1/e of that: about 0.0023, or -26.3 dB.
  const float rmsDb = 10.f * std::log10(0.01f * (1.f - std::exp(-1.f)) * std::exp(-1.f));
  const auto r = Drawn(in);
  const auto fills = Only(r, "FillRect");
  ASSERT_EQ(fills.size(), 8u); // background, bracket x4, peak bar, RMS bar, hold line
  // Bar height in pixels. A level of d dB lies at 150 - H·d/36, so -8 dB, the band's top, is at
  // about 178.4.
  const float H = 128.f;
  EXPECT_NEAR(fills[1].geometry[1], 150.f + H * 8.f / 36.f, 1e-3);
  EXPECT_NEAR(fills[1].geometry[3], 150.f + H * 20.f / 36.f, 1e-3);
  EXPECT_EQ(fills[5].color, kAccent.WithAlpha(81)); // the faint peak bar
  EXPECT_NEAR(fills[5].geometry[1], 150.f - H * (peakDb - 6.f) / 36.f, 1e-3);
  EXPECT_EQ(fills[6].color, kAccent.WithAlpha(229)); // the strong RMS bar
  EXPECT_NEAR(fills[6].geometry[1], 150.f - H * rmsDb / 36.f, 1e-2);
  EXPECT_EQ(fills[7].color, IColor(255, 250, 250, 250));
  EXPECT_NEAR(fills[7].geometry[1], 150.f - H * peakDb / 36.f - 0.5f, 1e-3);
  EXPECT_NEAR(fills[7].geometry[3] - fills[7].geometry[1], 1.f, 1e-5);
  const auto dashes = Only(r, "DrawLine");
  // The marker overhangs the bar by 4 px per side, from 54 - 4 = 50 to 68 + 4 = 72; the last dash
  // starts at 70.
  ASSERT_EQ(dashes.size(), 6u); // L-4 .. R+4 in steps of 4
  EXPECT_EQ(dashes[0].geometry[0], 50.f);
  EXPECT_EQ(dashes.back().geometry[2], 72.f);
  EXPECT_EQ(dashes[0].color, IColor(255, 255, 157, 46));
}

TEST_F(Meters, RmsSmootherAndRedraws)
{
  auto* in = In();
  // A 0.3 s tick of full-scale mean square: 1 - 1/e of the way.
  Advance(0.3);
  in->UpdateLevels(1.f, 1.f);
  EXPECT_NEAR(in->MeanSquare(), 1.f - std::exp(-1.f), 1e-5);
  // An infinite mean square (finite squares can sum to inf) is skipped; finite ones go on.
  Advance(0.02);
  in->UpdateLevels(1.f, std::numeric_limits<float>::infinity());
  Advance(0.02);
  in->UpdateLevels(1.f, std::nanf(""));
  Advance(0.02);
  in->UpdateLevels(1.f, -1.f);
  // Infinity, NaN and a negative value left the smoothed figure where it was, without even a decay
  // over the 0.06 s that passed.
  EXPECT_NEAR(in->MeanSquare(), 1.f - std::exp(-1.f), 1e-5);
  Advance(0.3);
  in->UpdateLevels(1.f, 1.f);
  EXPECT_TRUE(std::isfinite(in->MeanSquare()));
  // Another 0.3 s towards 1 gives about 1 - 1/e² = 0.865. A single infinity let into the smoother
  // would have stuck there for good.
  EXPECT_GT(in->MeanSquare(), 0.8f);
  EXPECT_EQ(Only(Drawn(in), "FillRect").size(), 4u); // background, peak, RMS bar, hold line
  // Steady input: after it settles, ticks no longer mark the meter dirty.
  for (int i = 0; i < 400; ++i)
  {
    Advance(0.02);
    in->UpdateLevels(0.5f, 0.25f);
  }
  // Lets the graphics deal with redraws still pending from the loop, so that the check below sees
  // the effect of one more steady tick alone.
  g->OnTick();
  Advance(0.02);
  in->UpdateLevels(0.5f, 0.25f);
  EXPECT_FALSE(in->IsDirty());
  // A tick with no samples: the level falls at 20 dB/s.
  Advance(0.5);
  in->UpdateLevels(0.f, 0.f);
  EXPECT_TRUE(in->IsDirty());
  // 0.5 s at 20 dB/s is 10 dB, from -6.02 to about -16.02.
  EXPECT_NEAR(in->Ballistics().valueDb, 20.f * std::log10(0.5f) - 10.f, 1e-3);
}

TEST_F(Meters, InputTargetBandAndCeilingOfThePlugin)
{
  const GetInputTargetBand band{*plug};
  Set(kAmount, 100.0);
  // The result may be empty, as with an amount of 0 below; otherwise it holds the lower edge
  // first, then the upper, in dB.
  const auto b = band();
  ASSERT_TRUE(b);
  EXPECT_NEAR(b->first, -20.7f, 0.05f);
  EXPECT_NEAR(b->second, -8.6f, 0.05f);
  Set(kAmount, 0.0);
  EXPECT_FALSE(band());
  Set(kLimiterCeiling, -1.5);
  EXPECT_EQ(GetCeilingDb{*plug}(), -1.5f);
}

} // namespace
