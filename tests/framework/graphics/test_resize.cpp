// IGraphics::Resize and the screen scale: limits, rounding, host notification,
// controls told, mouse capture kept.
#include <gtest/gtest.h>

#include "FakeDelegate.h"
#include "framework/graphics/IGraphicsRecording.h"

using namespace iplug;

namespace {

// Counts the callbacks it gets, so that a test can tell a resize that reached the controls from
// one that was dropped as no change.
struct Sizing : IControl
{
  using IControl::IControl;
  int resized = 0, rescaled = 0, drags = 0;
  void OnResize() override { ++resized; }
  void OnRescale() override { ++rescaled; }
  void OnMouseDrag(float, float, float, float, const IMouseMod&) override { ++drags; }
  void Draw(IGraphics&) override {}
};

class GraphicsResizeTest : public ::testing::Test
{
protected:
  GraphicsResizeTest() : g(dlg, 880, 382)
  {
    g.SetHostResizeFunc([this](int w, int h) { hostSizes.emplace_back(w, h); });
    c = static_cast<Sizing*>(g.AttachControl(new Sizing(IRECT(0, 0, 100, 100), 0)));
    // Counting starts from zero here, so a callback made while attaching does not show up in a
    // test's numbers.
    c->resized = c->rescaled = 0;
    g.Draw();
  }
  // Declared before `g`, which is built on it: members are constructed in this order and destroyed
  // in reverse, so the delegate outlives the graphics.
  test::FakeDelegate dlg;
  IGraphicsRecording g;
  Sizing* c = nullptr;
  std::vector<std::pair<int, int>> hostSizes;
};

TEST_F(GraphicsResizeTest, PhysicalSizeRoundsSinglePrecisionHalvesAwayFromZero)
{
  struct Case
  {
    int design;
    float scale, screen;
    int expected;
  };
  // The exact halves are the telling rows: 382 x 0.75 = 286.5 gives 287, 382 x 1.25 = 477.5 gives
  // 478 and 881 x 0.5 = 440.5 gives 441. Design scale and screen scale are interchangeable, and
  // both apply in 382 x 2 x 1.25 = 955.
  const Case cases[] = {
    {382, 0.75f, 1.f, 287}, {382, 1.25f, 1.f, 478}, {880, 1.5f, 1.f, 1320}, {382, 1.5f, 1.f, 573},
    {880, 1.f, 1.5f, 1320}, {382, 1.f, 1.5f, 573},  {382, 2.f, 1.25f, 955}, {881, 0.5f, 1.f, 441},
  };
  for (const auto& k : cases)
    EXPECT_EQ(IGraphics::PhysicalSize(k.design, k.scale, k.screen), k.expected) << k.design << " " << k.scale;
}

TEST_F(GraphicsResizeTest, ScaleIsLimitedAndAnUnchangedSizeDoesNothing)
{
  g.Resize(880, 382, 0.2f, true);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.5f);
  g.Resize(880, 382, 9.f, true);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 4.f);
  const auto sizes = hostSizes.size();
  const int resized = c->resized;
  g.Resize(880, 382, 5.f, true); // limited to 4 again: nothing changed
  EXPECT_EQ(hostSizes.size(), sizes);
  EXPECT_EQ(c->resized, resized);
  // NaN compares false with everything, so limits made of plain comparisons could let it through;
  // the scale has to stay at 4.
  g.Resize(880, 382, std::numeric_limits<float>::quiet_NaN(), true);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 4.f);
}

TEST_F(GraphicsResizeTest, PlatformResizeRemembersTheSizeAndAsksTheHost)
{
  // 880 x 0.75 = 660 and 382 x 0.75 = 286.5, rounded to 287. The host, the delegate and the window
  // must all be given these same physical pixels.
  g.Resize(880, 382, 0.75f, true);
  EXPECT_EQ(hostSizes, (std::vector<std::pair<int, int>>{{660, 287}}));
  EXPECT_EQ(dlg.GetEditorWidth(), 660);
  EXPECT_EQ(dlg.GetEditorHeight(), 287);
  EXPECT_EQ(g.WindowSizes().back(), std::make_pair(660, 287));
  EXPECT_EQ(c->resized, 1);
  EXPECT_EQ(c->rescaled, 1);
  EXPECT_TRUE(g.IsDirty());
  // The host already sized the window: nothing is remembered or asked.
  g.Resize(880, 382, 1.5f, false);
  EXPECT_EQ(hostSizes.size(), 1u);
  EXPECT_EQ(dlg.GetEditorWidth(), 660);
  EXPECT_EQ(g.WindowSizes().back(), std::make_pair(1320, 573));
}

TEST_F(GraphicsResizeTest, ScreenScaleMultipliesThePhysicalSize)
{
  // Passing false keeps the host out of it, so the size found in `hostSizes` below comes from the
  // change of screen scale: 880 x 1.25 x 1.5 = 1650.
  g.Resize(880, 382, 1.25f, false);
  g.SetScreenScale(1.5f);
  EXPECT_FLOAT_EQ(g.GetPlatformWindowScale(), 1.5f);
  EXPECT_EQ(g.WindowWidth(), 1650);
  EXPECT_EQ(g.WindowHeight(), 716); // 382 x 1.25 x 1.5 = 716.25
  EXPECT_EQ(hostSizes.back(), std::make_pair(1650, 716));
  EXPECT_EQ(dlg.GetEditorWidth(), 1650);
  g.SetScreenScale(0.f); // nonsense: none reported
  EXPECT_FLOAT_EQ(g.GetPlatformWindowScale(), 1.f);
}

TEST_F(GraphicsResizeTest, TheDelegateConstrainsTheDesignSize)
{
  struct Fixed : test::FakeDelegate
  {
    bool ConstrainEditorResize(int& w, int& h) const override
    {
      // The size is changed through the references, and it is 400 x 200 that must be adopted, not
      // the 1000 x 1000 asked for.
      w = 400;
      h = 200;
      return false;
    }
  } fixed;
  IGraphicsRecording g2(fixed, 880, 382);
  g2.AttachPanelBackground(COLOR_BLACK);
  g2.Resize(1000, 1000, 1.f, false);
  EXPECT_EQ(g2.Width(), 400);
  EXPECT_EQ(g2.Height(), 200);
  EXPECT_EQ(g2.GetBackgroundControl()->GetRECT(), IRECT(0, 0, 400, 200));
}

TEST_F(GraphicsResizeTest, ADraggingControlKeepsTheMouse)
{
  // The press lands inside the 100 x 100 control and captures it. The resize must neither drop
  // that capture nor end the gesture early, which the later drag and the final "end 0" confirm.
  g.OnMouseDown(10, 10, IMouseMod(true), 1.0);
  g.Resize(880, 382, 2.f, true);
  EXPECT_EQ(g.GetCapturedControl(), c);
  g.OnMouseMove(12, 10, IMouseMod(true));
  EXPECT_EQ(c->drags, 1);
  g.OnMouseUp(12, 10, IMouseMod(true));
  EXPECT_EQ(dlg.events.back(), "end 0");
}

} // namespace
