// The vector knob as a user drives it, and a drag whose release never comes.
#include <gtest/gtest.h>

#include <memory>

#include "FakeDelegate.h"
#include "framework/graphics/IControls.h"
#include "framework/graphics/IGraphicsRecording.h"

using namespace iplug;

namespace {

class Knob : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g = std::make_unique<IGraphicsRecording>(dlg, 880, 382);
    g->AttachPanelBackground(COLOR_BLACK);
    // 80 x 100 bounds, widget fraction 0.5: a 40 px square in the middle.
    knob = static_cast<IVKnobControl*>(g->AttachControl(new IVKnobControl(
      IRECT(100, 100, 180, 200), 0, "", IVStyle().WithShowLabel(false).WithShowValue(false).WithWidgetFrac(0.5f))));
    knob->SetValue(0.5);
    dlg.events.clear();
  }
  std::vector<std::string> Take()
  {
    auto e = dlg.events;
    dlg.events.clear();
    return e;
  }
  double Drag(float dy, const IMouseMod& mod)
  {
    knob->SetValue(0.5);
    t += 10.0;
    g->OnMouseDown(140, 150, mod, t);
    g->OnMouseMove(140, 150 + dy, mod);
    const double v = knob->GetValue();
    g->OnMouseUp(140, 150 + dy, mod);
    return v - 0.5;
  }

  test::FakeDelegate dlg;
  std::unique_ptr<IGraphicsRecording> g;
  IVKnobControl* knob = nullptr;
  double t = 0.0;
};

using Events = std::vector<std::string>;

TEST_F(Knob, DragWheelAndDoubleClick)
{
  // Half the control's width upwards: a quarter of the travel; a fortieth with Ctrl or Shift.
  EXPECT_DOUBLE_EQ(Drag(-40.f, IMouseMod(true)), 0.25);
  EXPECT_EQ(Take(), (Events{"begin 0", "send 0", "send 0", "end 0"})); // every move, once more on release
  EXPECT_NEAR(Drag(-40.f, IMouseMod(true, false, false, true)), 0.025, 1e-12);
  EXPECT_NEAR(Drag(-40.f, IMouseMod(true, false, true)), 0.025, 1e-12);
  EXPECT_DOUBLE_EQ(Drag(200.f, IMouseMod(true)), -0.5); // clamped
  Take();
  // A wheel notch: 0.01 in its own gesture.
  knob->SetValue(0.5);
  g->OnMouseWheel(140, 150, IMouseMod(), 1.f);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.51);
  EXPECT_EQ(Take(), (Events{"begin 0", "send 0", "end 0"}));
  // A double click: back to the default (25 of 0..100).
  g->OnMouseDown(140, 150, IMouseMod(true), 100.0);
  g->OnMouseUp(140, 150, IMouseMod(true));
  g->OnMouseDown(140, 150, IMouseMod(true), 100.2);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.25);
  EXPECT_DOUBLE_EQ(dlg.lastSent, 0.25);
  // In the bounds but outside the widget square: a miss.
  Take();
  g->OnMouseDown(105, 150, IMouseMod(true), 200.0);
  g->OnMouseUp(105, 150, IMouseMod(true));
  EXPECT_EQ(Take(), Events{});
}

TEST_F(Knob, DrawsTrackHandleAndPointer)
{
  knob->SetValue(0.75); // 67.5 degrees
  ASSERT_TRUE(g->OnTick());
  const auto arcs = g->Records("DrawArc");
  ASSERT_FALSE(arcs.empty());
  const IVStyle style;
  EXPECT_EQ(arcs[0].color, style.GetColor(kX1));
  EXPECT_EQ(arcs[0].geometry, (std::vector<float>{140, 150, 20, -135, 67.5f}));
  EXPECT_EQ(arcs[0].thickness, 2.f);
  const auto ellipses = g->Records("FillEllipse");
  ASSERT_EQ(ellipses.size(), 2u); // shadow, handle
  EXPECT_EQ(ellipses[1].geometry, (std::vector<float>{124, 134, 156, 166}));
  EXPECT_EQ(ellipses[1].color, style.GetColor(kFG));
  const auto lines = g->Records("DrawLine");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].color, style.GetColor(kFR));
  EXPECT_EQ(lines[0].thickness, 2.5f);
  // Held: the pressed colour.
  g->OnMouseDown(140, 150, IMouseMod(true), 1.0);
  ASSERT_TRUE(g->OnTick());
  EXPECT_EQ(g->Records("FillEllipse").back().color, style.GetColor(kPR));
}

// Focus lost, another client's pointer grab, a capture change: the drag ends
// with a release, the host's gesture closes, and the next press works.
TEST_F(Knob, ADragWithoutItsReleaseEnds)
{
  for (int how = 0; how < 2; ++how)
  {
    SCOPED_TRACE(how);
    t += 10.0;
    g->OnMouseDown(140, 150, IMouseMod(true), t);
    g->OnMouseMove(140, 140, IMouseMod(true));
    if (how == 0)
      g->OnFocusLost();
    else
      g->OnMouseCaptureLost();
    EXPECT_EQ(g->GetCapturedControl(), nullptr);
    EXPECT_EQ(Take(), (Events{"begin 0", "send 0", "send 0", "end 0"}));
    // The pointer moves on with no button: the knob stays.
    const double v = knob->GetValue();
    g->OnMouseMove(140, 100, IMouseMod());
    EXPECT_EQ(knob->GetValue(), v);
    EXPECT_EQ(Drag(-40.f, IMouseMod(true)), 0.25);
    Take();
  }
}

} // namespace
