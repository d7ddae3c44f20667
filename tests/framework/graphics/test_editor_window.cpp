// The editor window's size rules and the corner scaling control, on the
// recording back end.
#include <gtest/gtest.h>

#include <memory>

#include "FakeDelegate.h"
#include "WindowFrame.h"
#include "framework/graphics/IGraphicsRecording.h"

// The editor's library; the plug-in library is not linked into this test.
#include "editor/size/EditorWindow.h"
#include "editor/controls/CornerScaleControl.h"

using namespace iplug;

namespace {

// The plug-in's editor hooks as the plug-in class forwards them.
class Plugin : public test::FakeDelegate
{
public:
  bool ConstrainEditorResize(int& w, int& h) const override { return window.ConstrainEditorResize(w, h); }
  void OnParentWindowResize(int w, int h) override { window.OnParentWindowResize(w, h); }

  // An open editor on the recording back end, laid out with the window frame.
  IGraphicsRecording* Open(float scale = 1.f)
  {
    graphics = std::make_unique<IGraphicsRecording>(*this, 880, 382, 60, scale);
    SetUI(graphics.get());
    graphics->SetHostResizeFunc([this](int w, int h) { hostSizes.emplace_back(w, h); });
    test::LayoutWindowFrame(graphics.get());
    return graphics.get();
  }
  void Close()
  {
    SetUI(nullptr);
    graphics.reset();
  }

  EditorWindow window{*this};
  std::unique_ptr<IGraphicsRecording> graphics;
  std::vector<std::pair<int, int>> hostSizes;
};

TEST(EditorWindowConstrain, LimitsAndAspect)
{
  struct Case
  {
    float screen;
    int w, h;
    bool ok;
    int ew, eh;
  };
  // The smaller of w/880 and h/382 sets the scale, and the limits are 0.75 and 2. For 660x764 that
  // is 0.75, hence 660x287 (286.5 rounded up); for 1760x287 it is 287/382 = 0.7513, hence 661
  // wide. The upper limit grows with the screen scale, 1760 * 1.5 = 2640, but a screen scale below
  // 1 does not lower it, and the lower limit is still 660x287 at screen scale 2.
  const Case cases[] = {
    {1.f, 880, 382, true, 880, 382},       {1.f, 1100, 478, true, 1100, 478},   {1.f, 660, 764, false, 660, 287},
    {1.f, 1760, 287, false, 661, 287},     {1.f, 2000, 900, false, 1760, 764},  {1.f, 500, 200, false, 660, 287},
    {1.f, 1760, 764, true, 1760, 764},     {1.f, 660, 287, true, 660, 287},     {1.5f, 2640, 1146, true, 2640, 1146},
    {1.5f, 3000, 1300, false, 2640, 1146}, {0.8f, 1800, 790, false, 1760, 764}, {0.8f, 660, 287, true, 660, 287},
    {2.f, 660, 287, true, 660, 287},
  };
  for (const auto& c : cases)
  {
    int w = c.w, h = c.h;
    EXPECT_EQ(EditorWindow::ConstrainEditorResize(w, h, c.screen), c.ok) << c.w << "x" << c.h << " @" << c.screen;
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h << " @" << c.screen;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h << " @" << c.screen;
  }
}

TEST(EditorWindowConstrain, UsesTheOpenEditorsScreenScale)
{
  Plugin p;
  IGraphicsRecording* g = p.Open();
  g->SetScreenScale(1.5f);
  int w = 2640, h = 1146;
  EXPECT_TRUE(p.ConstrainEditorResize(w, h));
  p.Close();
  EXPECT_FALSE(p.ConstrainEditorResize(w, h));
}

TEST(EditorWindowScale, SetWindowScaleWithAnEditor)
{
  struct Case
  {
    float scale;
    float drawScale;
    int w, h;
  };
  const Case cases[] = {
    {0.75f, 0.75f, 660, 287}, {1.25f, 1.25f, 1100, 478}, {1.5f, 1.5f, 1320, 573}, {2.5f, 2.f, 1760, 764}};
  for (const auto& c : cases)
  {
    Plugin p;
    IGraphicsRecording* g = p.Open();
    p.window.SetWindowScale(c.scale);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), c.drawScale) << c.scale;
    EXPECT_EQ(p.hostSizes.back(), std::make_pair(c.w, c.h)) << c.scale;
    EXPECT_EQ(p.GetEditorWidth(), c.w);
    EXPECT_EQ(p.GetEditorHeight(), c.h);
    EXPECT_FLOAT_EQ(p.window.GetWindowScale(), c.drawScale) << c.scale;
  }
}

TEST(EditorWindowScale, WithoutAnEditorNothingChanges)
{
  Plugin p;
  p.SetEditorSize(1320, 573);
  p.window.SetWindowScale(0.75f);
  EXPECT_EQ(p.GetEditorWidth(), 1320);
  EXPECT_FLOAT_EQ(p.window.GetWindowScale(), 1.5f);
  p.window.CacheScreenScale(1.5f);
  EXPECT_FLOAT_EQ(p.window.GetWindowScale(), 1.f);
  p.window.CacheScreenScale(1.f);
  p.SetEditorSize(0, 0);
  EXPECT_FLOAT_EQ(p.window.GetWindowScale(), 1.f);
}

TEST(EditorWindowMakeGraphics, ScaleFromTheRememberedSize)
{
  EXPECT_FLOAT_EQ(EditorWindow::InitialScale(1320, 573, 1.f), 1.5f);
  EXPECT_FLOAT_EQ(EditorWindow::InitialScale(1320, 573, 1.5f), 1.f);
  EXPECT_FLOAT_EQ(EditorWindow::InitialScale(0, 0, 1.f), 1.f);
  EXPECT_FLOAT_EQ(EditorWindow::InitialScale(-5, 382, 1.f), 1.f);
  Plugin p;
  p.SetEditorSize(1100, 478);
  std::unique_ptr<IGraphics> g(p.window.MakeGraphics());
  EXPECT_EQ(g->Width(), 880);
  EXPECT_EQ(g->Height(), 382);
  EXPECT_EQ(g->FPS(), 60);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.25f);
}

TEST(EditorWindowHostResize, FollowsTheHostAndRemembersTheConstrainedSize)
{
  Plugin p;
  IGraphicsRecording* g = p.Open();
  p.OnParentWindowResize(1320, 600);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f);
  EXPECT_EQ(p.GetEditorWidth(), 1320);
  EXPECT_EQ(p.GetEditorHeight(), 573);
  EXPECT_TRUE(p.hostSizes.empty()); // the host sized the view itself
  // A change of 0.001 or less leaves the graphics alone but is remembered.
  const auto windows = g->WindowSizes().size();
  p.SetEditorSize(1, 1);
  p.OnParentWindowResize(1321, 573);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f);
  EXPECT_EQ(g->WindowSizes().size(), windows);
  EXPECT_EQ(p.GetEditorWidth(), 1320);
  EXPECT_EQ(p.GetEditorHeight(), 573);
  // At screen scale 2 the smallest view gives 0.375, limited to 0.5.
  g->SetScreenScale(2.f);
  p.OnParentWindowResize(660, 287);
  EXPECT_FLOAT_EQ(p.window.CachedScreenScale(), 2.f);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 0.5f);
  p.Close();
  p.SetEditorSize(7, 7);
  p.OnParentWindowResize(1100, 478); // no editor: not remembered
  EXPECT_EQ(p.GetEditorWidth(), 7);
}

TEST(EditorWindowUIOpen, FlagAndParameterValues)
{
  Plugin p;
  std::vector<int> shown;
  p.mParamToUIFunc = [&](int idx, double) { shown.push_back(idx); };
  EXPECT_FALSE(p.window.IsUIOpen());
  p.window.OnUIOpen();
  EXPECT_TRUE(p.window.IsUIOpen());
  EXPECT_EQ(shown, (std::vector<int>{0, 1}));
  p.window.OnUIClose();
  EXPECT_FALSE(p.window.IsUIOpen());
}

// Drives the corner control with a pointer kept in physical pixels. The window rescales under a
// drag while the pointer stays put, so each event converts px and py to design pixels with the
// scale of that moment. p owns the graphics and the graphics own the controls, so g and corner are
// only borrowed.
class CornerScaleControlTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g = p.Open();
    ASSERT_EQ(g->NControls(), 2);
    corner = g->GetControl(1);
  }
  void Drag(float dx, float dy)
  {
    const float s = g->GetDrawScale();
    // The pointer's physical position moves by the delta at the current scale.
    const float x = px / s + dx, y = py / s + dy;
    g->OnMouseMove(x, y, IMouseMod(true));
    // Back to physical with the scale from before the move, since OnMouseMove may have changed it.
    // After Drag(10, 30) at scale 1 the pointer is at 882, 406 whatever the new scale is.
    px = x * s;
    py = y * s;
  }
  void Press(double t = 1.0)
  {
    const float s = g->GetDrawScale();
    g->OnMouseDown(px / s, py / s, IMouseMod(true), t);
  }
  void Release() { g->OnMouseUp(px / g->GetDrawScale(), py / g->GetDrawScale(), IMouseMod(true)); }

  Plugin p;
  IGraphicsRecording* g = nullptr;
  IControl* corner = nullptr;
  // 8 and 6 pixels in from the lower right corner of 880x382, just inside the triangle: its
  // slanted edge is x + y = 1246 and this point gives 1248.
  float px = 872.f, py = 376.f; // physical pointer position
};

TEST_F(CornerScaleControlTest, DrawsTheLowerRightHalfBrighterWhileHovered)
{
  g->Draw();
  auto tri = g->Records("FillTriangle");
  ASSERT_EQ(tri.size(), 1u);
  EXPECT_EQ(tri[0].color, IColor(36, 250, 250, 250));
  EXPECT_EQ(tri[0].geometry, (std::vector<float>{866, 380, 878, 368, 878, 380}));
  EXPECT_EQ(g->Records()[0].color, IColor(255, 10, 10, 10));
  g->OnMouseMove(872, 376, IMouseMod());
  g->Draw();
  EXPECT_EQ(g->Records("FillTriangle")[0].color, IColor(90, 250, 250, 250));
}

TEST_F(CornerScaleControlTest, DragScalesByTheLargerDelta)
{
  Press();
  Drag(10, 30);
  // 30 is the larger delta: 880 + 30 = 910 wide, and 382 * 910 / 880 = 395.02 gives a height of
  // 395.
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 910.f / 880.f);
  EXPECT_EQ(p.hostSizes.back(), std::make_pair(910, 395));
  Drag(2000, 0);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 2.f);
  Drag(-3000, -3000);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 0.75f);
  Release();
  // A new press, back on the corner, starts from the current width.
  px = 872.f * 0.75f;
  py = 376.f * 0.75f;
  Press(5.0);
  Drag(-1, 20);
  // 20 design pixels at scale 0.75 are 15 physical ones, so the width goes from 660 to 675.
  EXPECT_FLOAT_EQ(g->GetDrawScale(), (660.f + 20.f * 0.75f) / 880.f);
  Release();
}

TEST_F(CornerScaleControlTest, DoubleClickReturnsToTheDesignSize)
{
  p.window.SetWindowScale(1.5f);
  px *= 1.5f;
  py *= 1.5f;
  Press(1.0);
  Release();
  Press(1.2);
  Release();
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
  EXPECT_EQ(p.hostSizes.back(), std::make_pair(880, 382));
}

TEST_F(CornerScaleControlTest, HoverSavesTheCursorOnceAndLeavingRestoresIt)
{
  g->SetMouseCursor(ECursor::HAND);
  g->OnMouseMove(872, 376, IMouseMod());
  // A second move inside the control must not save SIZENWSE over HAND, or leaving would restore
  // the wrong cursor.
  g->OnMouseMove(873, 377, IMouseMod());
  EXPECT_EQ(g->GetMouseCursor(), ECursor::SIZENWSE);
  g->OnMouseMove(100, 100, IMouseMod());
  EXPECT_EQ(g->GetMouseCursor(), ECursor::HAND);
  // Destroyed while hovered (a relayout): the cursor it replaced comes back.
  g->OnMouseMove(872, 376, IMouseMod());
  g->RemoveAllControls();
  EXPECT_EQ(g->GetMouseCursor(), ECursor::HAND);
  EXPECT_EQ(g->PlatformCursor(), ECursor::HAND);
}

} // namespace

// The size asked of the host on a screen: the chosen scale's window when it fits the work
// area, else the window of the largest scale that does, the aspect kept.
TEST(EditorWindowScreenFit, SizeToAskNeverExceedsTheWorkArea)
{
  struct
  {
    int workW, workH;
    float screenScale, windowScale;
    int w, h;
  } cases[] = {
    {0, 0, 1.f, 2.f, 1760, 764},         // no work area known
    {2048, 1536, 1.f, 2.f, 1760, 764},   // fits
    {1366, 768, 1.f, 1.5f, 1320, 573},   // fits
    {1280, 720, 1.f, 2.f, 1280, 556},    // a restored 2x state on a small screen
    {1280, 720, 1.f, 0.75f, 660, 287},   // fits
    {1366, 768, 1.f, 2.f, 1366, 593},    // the width limits
    {1920, 1170, 2.f, 1.5f, 1920, 833},  // "Window 1.5x" at screen scale 2
    {1920, 1170, 2.f, 0.75f, 1320, 573}, // fits
    {1920, 1040, 1.5f, 2.f, 1920, 833},  // screen scale 1.5
    {3000, 600, 1.f, 2.f, 1382, 600},    // the height limits
    {2560, 1400, 1.25f, 2.f, 2200, 955}, // fits
  };
  for (const auto& c : cases)
  {
    const auto s = EditorWindow::SizeToAsk(c.workW, c.workH, c.screenScale, c.windowScale);
    const std::string what = std::to_string(c.workW) + "x" + std::to_string(c.workH) + " at " +
                             std::to_string(c.screenScale) + ", " + std::to_string(c.windowScale);
    EXPECT_EQ(s.width, c.w) << what;
    EXPECT_EQ(s.height, c.h) << what;
    if (c.workW > 0)
    {
      EXPECT_LE(s.width, c.workW) << what;
      EXPECT_LE(s.height, c.workH) << what;
    }
  }
}
