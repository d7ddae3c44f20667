// Drawing and mouse routing on the recording back end (no window).
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "FakeDelegate.h"
#include "framework/graphics/IGraphicsRecording.h"

using namespace iplug;

namespace {

// Logs every handler call into the delegate's event list.
class ProbeControl : public IControl
{
public:
  ProbeControl(const IRECT& r, int param = kNoParameter) : IControl(r, param) {}
  void OnMouseDown(float x, float y, const IMouseMod&) override { Log("down"); }
  void OnMouseUp(float, float, const IMouseMod&) override { Log("up"); }
  void OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) override
  {
    Log("drag " + std::to_string(dX) + " " + std::to_string(dY));
  }
  void OnMouseDblClick(float, float, const IMouseMod&) override { Log("dbl"); }
  // The base class sets the hover flag, so it must be read first: only the first move onto the
  // control logs "over", later moves inside it do not. OnMouseOut mirrors this before the base
  // class clears the flag.
  void OnMouseOver(float x, float y, const IMouseMod& mod) override
  {
    if (!GetMouseIsOver())
      Log("over");
    IControl::OnMouseOver(x, y, mod);
  }
  void OnMouseOut() override
  {
    if (GetMouseIsOver())
      Log("out");
    IControl::OnMouseOut();
  }
  void OnMouseWheel(float, float, const IMouseMod&, float d) override { Log("wheel " + std::to_string(d)); }
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 1, 2, 3), mRECT); }
  // Replaces the cursor like a hover effect does.
  void TakeCursor() { saved = GetUI()->SetMouseCursor(ECursor::HAND); }
  ECursor saved = ECursor::ARROW;

private:
  // The cast is unchecked: a ProbeControl may only be attached to graphics whose delegate is a
  // FakeDelegate.
  void Log(const std::string& s) { static_cast<test::FakeDelegate*>(GetDelegate())->Log(s); }
};

// Lays out a on parameter 0, and b and top without one, over a panel background: four controls in
// all. top covers b from x = 250 to 300, so a point such as (260, 20) tells whether hit testing
// takes the topmost control. The graphics own the controls, so a, b and top must not be used after
// RemoveAllControls.
class GraphicsInputTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    g = std::make_unique<IGraphicsRecording>(dlg, 880, 382, 60, 1.f);
    g->AttachPanelBackground(IColor(255, 10, 10, 10));
    g->EnableMouseOver(true);
    a = static_cast<ProbeControl*>(g->AttachControl(new ProbeControl(IRECT(10, 10, 110, 110), 0)));
    b = static_cast<ProbeControl*>(g->AttachControl(new ProbeControl(IRECT(200, 10, 300, 110))));
    // Overlaps b: attached later, so it is on top.
    top = static_cast<ProbeControl*>(g->AttachControl(new ProbeControl(IRECT(250, 10, 350, 110))));
    dlg.events.clear();
  }
  std::vector<std::string> Take()
  {
    auto e = dlg.events;
    dlg.events.clear();
    return e;
  }

  // Declared before g, so that it is destroyed after it: the controls reach the delegate through a
  // plain pointer.
  test::FakeDelegate dlg;
  std::unique_ptr<IGraphicsRecording> g;
  ProbeControl *a = nullptr, *b = nullptr, *top = nullptr;
  const IMouseMod left{true};
  const IMouseMod none{};
};

using Events = std::vector<std::string>;

TEST_F(GraphicsInputTest, DrawsVisibleControlsInOrderClippedToTheirPaddedRectangles)
{
  b->Hide(true);
  ASSERT_TRUE(g->OnTick());
  const auto& r = g->Records();
  ASSERT_EQ(r.size(), 3u); // background, a, top
  EXPECT_EQ(r[0].color, IColor(255, 10, 10, 10));
  EXPECT_EQ(r[0].geometry, (std::vector<float>{0, 0, 880, 382}));
  // The clip is a's rectangle grown by 0.75 on each side: 10 - 0.75 = 9.25 and 110 + 0.75 =
  // 110.75.
  EXPECT_EQ(r[1].clip, IRECT(9.25f, 9.25f, 110.75f, 110.75f));
  EXPECT_EQ(r[2].geometry[0], 250.f);
  // Nothing dirty: no frame. A dirty hidden control is still polled and redraws.
  EXPECT_FALSE(g->OnTick());
  // Even with false the control is marked dirty, so the next tick draws a frame though b itself
  // stays hidden.
  b->SetDirty(false);
  EXPECT_TRUE(g->OnTick());
}

TEST_F(GraphicsInputTest, IsDirtyPollsEveryControl)
{
  struct Counting : IControl
  {
    using IControl::IControl;
    int polls = 0;
    bool IsDirty() override
    {
      ++polls;
      return IControl::IsDirty();
    }
    void Draw(IGraphics&) override {}
  };
  auto* c1 = static_cast<Counting*>(g->AttachControl(new Counting(IRECT(0, 0, 1, 1))));
  auto* c2 = static_cast<Counting*>(g->AttachControl(new Counting(IRECT(0, 0, 1, 1))));
  c2->Hide(true);
  // One call must reach both: stopping at the first dirty control would leave a count at 0, and c2
  // is polled although hidden.
  g->IsDirty();
  EXPECT_EQ(c1->polls, 1);
  EXPECT_EQ(c2->polls, 1);
}

TEST_F(GraphicsInputTest, PressCapturesUntilReleaseAndWrapsAParameterControlInAGesture)
{
  g->OnMouseDown(20, 20, left, 1.0);
  g->OnMouseMove(500, 300, left); // outside: still captured
  g->OnMouseUp(500, 300, left);
  // The gesture encloses the handlers: begin comes before down and end after up. The drag is 500 -
  // 20 and 300 - 20, and no "over" follows because the release is not over a ProbeControl.
  EXPECT_EQ(Take(), (Events{"begin 0", "down", "drag 480.000000 280.000000", "up", "end 0"}));
  // Not a parameter control: no gesture; the topmost control gets the press.
  g->OnMouseDown(260, 20, left, 5.0);
  g->OnMouseUp(260, 20, left);
  EXPECT_EQ(Take(), (Events{"down", "up", "over"}));
}

TEST_F(GraphicsInputTest, DragDeltasAreDesignPixelsAndOnlyNonZero)
{
  g->Resize(880, 382, 2.f, false);
  g->OnMouseDown(20, 20, left, 1.0);
  g->OnMouseMove(20, 20, left);
  g->OnMouseMove(25, 18, left);
  EXPECT_EQ(Take(), (Events{"begin 0", "down", "drag 5.000000 -2.000000"}));
  // A rescale during the drag: the next delta is the pointer's own movement.
  g->Resize(880, 382, 1.f, false);
  // The last point (25, 18) at scale 2 is physically (50, 36). At scale 1 the drag therefore
  // counts from (50, 36), and 52 - 50 = 2; counting from 25 would give a jump of 27.
  g->OnMouseMove(52, 36, left); // the same physical spot, 2 design px further right
  EXPECT_EQ(Take(), (Events{"drag 2.000000 0.000000"}));
}

TEST_F(GraphicsInputTest, DoubleClicksFollowThePressTiming)
{
  // t2 is an offset from t, like the 1.0 of the first press, so 1.3 means a gap of 0.3 s. dx
  // shifts the second press, and single makes the control take a double click as two single ones.
  struct Case
  {
    double t2;
    float dx;
    bool single;
    Events expected;
  };
  // A gap of 0.3 s pairs and 0.5 s does not; 6 pixels apart is also too far. The paired press
  // calls only the double-click handler: no gesture, since ProbeControl replaces the default
  // handler that opens one, and no "up" for its release.
  const Case cases[] = {
    {1.3, 0, false, {"begin 0", "down", "up", "end 0", "dbl"}},
    {1.3, 0, true, {"begin 0", "down", "up", "end 0", "begin 0", "down", "up", "end 0"}},
    {1.5, 0, false, {"begin 0", "down", "up", "end 0", "begin 0", "down", "up", "end 0"}}, // too slow
    {1.3, 6, false, {"begin 0", "down", "up", "end 0", "begin 0", "down", "up", "end 0"}}, // too far
  };
  double t = 0.0;
  for (const auto& c : cases)
  {
    a->SetMouseDblAsSingleClick(c.single);
    // Ten seconds between cases, so a press never pairs with one from the case before.
    t += 10.0;
    g->OnMouseDown(20, 20, left, t + 1.0);
    g->OnMouseUp(20, 20, left);
    g->OnMouseDown(20 + c.dx, 20, left, t + c.t2);
    g->OnMouseUp(20 + c.dx, 20, left);
    auto e = Take();
    std::erase(e, "over");
    EXPECT_EQ(e, c.expected) << c.t2 << " " << c.dx << " " << c.single;
  }
  // A third quick press starts a new pair.
  a->SetMouseDblAsSingleClick(false);
  for (double t3 : {100.0, 100.1, 100.2})
  {
    g->OnMouseDown(20, 20, left, t3);
    g->OnMouseUp(20, 20, left);
  }
  auto e = Take();
  std::erase(e, "over");
  EXPECT_EQ(e, (Events{"begin 0", "down", "up", "end 0", "dbl", "begin 0", "down", "up", "end 0"}));

  // Any finite clock makes pairs: a signed millisecond count gone negative, one past
  // 2^31 ms, one past 2^32 ms. An unknown (NaN) time never pairs.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Pair
  {
    double t1, t2;
    bool dbl;
  };
  // The last entry steps back in time: the two presses are only 0.1 s apart, but a second press
  // dated before the first makes no pair.
  for (const Pair& p : {Pair{-2147483.5, -2147483.2, true}, Pair{2147483.9, 2147484.2, true},
                        Pair{4294967.5, 4294967.8, true}, Pair{nan, 1.0, false}, Pair{1.0, 0.9, false}})
  {
    g->OnMouseDown(260, 20, left, nan); // far away: the pair below starts afresh
    g->OnMouseUp(260, 20, left);
    g->OnMouseDown(20, 20, left, p.t1);
    g->OnMouseUp(20, 20, left);
    g->OnMouseDown(20, 20, left, p.t2);
    g->OnMouseUp(20, 20, left);
    auto pair = Take();
    EXPECT_EQ(std::count(pair.begin(), pair.end(), "dbl"), p.dbl ? 1 : 0) << p.t1 << " " << p.t2;
  }
}

TEST(GraphicsControlDefaults, DoubleClickRestoresTheDefaultInsideAGesture)
{
  test::FakeDelegate dlg;
  IGraphicsRecording g(dlg, 880, 382);
  // Keeps the base class's mouse handlers, which ProbeControl replaces, so the default
  // double-click action runs.
  struct Plain : IControl
  {
    using IControl::IControl;
    void Draw(IGraphics&) override {}
  };
  IControl* c = g.AttachControl(new Plain(IRECT(0, 0, 50, 50), 1));
  c->SetValue(0.9);
  dlg.events.clear();
  g.OnMouseDown(5, 5, IMouseMod(true), 1.0);
  g.OnMouseUp(5, 5, IMouseMod(true));
  g.OnMouseDown(5, 5, IMouseMod(true), 1.2);
  // The first begin and end belong to the plain click, which sends nothing; the second two wrap
  // the value sent by the reset.
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"begin 1", "end 1", "begin 1", "send 1", "end 1"}));
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.25);
  EXPECT_DOUBLE_EQ(dlg.lastSent, 0.25);
}

TEST_F(GraphicsInputTest, RightPressOnAParameterControlOpensTheHostMenuInstead)
{
  g->OnMouseDown(20, 20, IMouseMod(false, true), 1.0);
  g->OnMouseUp(20, 20, IMouseMod(false, true));
  EXPECT_EQ(Take(), (Events{"menu 0", "over"}));
}

TEST_F(GraphicsInputTest, HoverOnlyWithoutButtonsAndOutForEveryoneWhenThePointerLeaves)
{
  g->OnMouseMove(20, 20, none);
  g->OnMouseMove(260, 20, none); // a -> top (b lies underneath)
  // (220, 20) lies on b, yet top keeps the hover. The button state passed with the move decides
  // this, without any press before it.
  g->OnMouseMove(220, 20, left); // button held: no hover change
  EXPECT_EQ(Take(), (Events{"over", "out", "over"}));
  EXPECT_TRUE(top->GetMouseIsOver());
  g->OnMouseOut();
  EXPECT_FALSE(top->GetMouseIsOver());
  EXPECT_EQ(Take(), (Events{"out"}));
  // Mouse-ignoring and hidden controls are passed through.
  top->SetIgnoreMouse(true);
  g->OnMouseMove(260, 20, none);
  EXPECT_TRUE(b->GetMouseIsOver());
  EXPECT_EQ(g->GetMouseOverControl(), b);
  // The background is never hovered.
  g->OnMouseMove(600, 300, none);
  EXPECT_EQ(g->GetMouseOverControl(), nullptr);
}

TEST_F(GraphicsInputTest, WheelGoesToTheControlUnderThePointer)
{
  // No move came before, so the wheel finds its target from its own position and not from the
  // hover state.
  g->OnMouseWheel(260, 20, none, -1.f);
  EXPECT_EQ(Take(), (Events{"wheel -1.000000"}));
}

TEST_F(GraphicsInputTest, SettingAParameterControlSendsItAndShowsItInItsPeers)
{
  auto* peer = g->AttachControl(new ProbeControl(IRECT(0, 200, 10, 210), 0));
  a->SetValue(1.5);
  // SetValue has already limited 1.5 to 1.0 but sends nothing by itself. Marking the control dirty
  // with true sends the value to the delegate and passes it on to peer, which shares parameter 0.
  a->SetDirty(true);
  EXPECT_DOUBLE_EQ(a->GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(dlg.lastSent, 1.0);
  EXPECT_DOUBLE_EQ(peer->GetValue(), 1.0);
  // A value from the plug-in is ignored by a control that holds the mouse.
  g->OnMouseDown(20, 20, left, 1.0);
  // The value is meant for both controls on parameter 0, but a is captured by the press and keeps
  // 1.0 while peer takes 0.3.
  g->SetControlValueFromDelegate(0, 0.3);
  EXPECT_DOUBLE_EQ(a->GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(peer->GetValue(), 0.3);
}

TEST_F(GraphicsInputTest, RemovingControlsEndsTheirGestureAndRestoresTheirCursor)
{
  g->OnMouseMove(20, 20, none);
  g->OnMouseDown(20, 20, left, 1.0);
  // The hovered, dragging control replaces the cursor, then the editor is rebuilt.
  struct Taker : IControl
  {
    using IControl::IControl;
    // Never puts the cursor back itself, so restoring it is left to the graphics.
    void OnMouseDrag(float, float, float, float, const IMouseMod&) override { GetUI()->SetMouseCursor(ECursor::HAND); }
    void Draw(IGraphics&) override {}
  };
  (void)Take();
  g->SetMouseCursor(ECursor::ARROW);
  // Removes a in the middle of its drag. The capture must be dropped with it, or the next press
  // would not reach the new control.
  g->RemoveAllControls();
  auto* t = g->AttachControl(new Taker(IRECT(0, 0, 100, 100), 1));
  g->OnMouseDown(20, 20, left, 5.0);
  g->OnMouseMove(30, 30, left);
  EXPECT_EQ(g->GetMouseCursor(), ECursor::HAND);
  EXPECT_EQ(g->GetCapturedControl(), t);
  (void)Take();
  g->RemoveAllControls();
  // Removal closes the gesture that the press opened, as no release will come to a control that is
  // gone.
  EXPECT_EQ(Take(), (Events{"end 1"}));
  EXPECT_EQ(g->GetMouseCursor(), ECursor::ARROW);
  EXPECT_EQ(g->PlatformCursor(), ECursor::ARROW);
  EXPECT_EQ(g->GetCapturedControl(), nullptr);
  EXPECT_EQ(g->NControls(), 0);
  EXPECT_EQ(g->GetBackgroundControl(), nullptr);
}

TEST_F(GraphicsInputTest, ACursorPutBackByItsControlIsNotRestoredAgain)
{
  g->OnMouseMove(20, 20, none);
  struct Hover : IControl
  {
    using IControl::IControl;
    ECursor saved = ECursor::ARROW;
    void OnMouseOver(float x, float y, const IMouseMod& m) override
    {
      if (!GetMouseIsOver())
        saved = GetUI()->SetMouseCursor(ECursor::SIZENWSE);
      IControl::OnMouseOver(x, y, m);
    }
    void OnMouseOut() override
    {
      GetUI()->SetMouseCursor(saved);
      IControl::OnMouseOut();
    }
    void Draw(IGraphics&) override {}
  };
  g->AttachControl(new Hover(IRECT(400, 200, 420, 220)));
  g->SetMouseCursor(ECursor::HAND); // some other state before the hover
  g->OnMouseMove(410, 210, none);
  EXPECT_EQ(g->GetMouseCursor(), ECursor::SIZENWSE);
  g->OnMouseMove(600, 300, none);
  EXPECT_EQ(g->GetMouseCursor(), ECursor::HAND);
  g->SetMouseCursor(ECursor::ARROW);
  // The cursor was put back when the pointer left, so removal has nothing to restore. Bringing
  // back HAND here would undo the ARROW set in between.
  g->RemoveAllControls();
  EXPECT_EQ(g->GetMouseCursor(), ECursor::ARROW);
}

TEST_F(GraphicsInputTest, RemovalIsDeferredWhileAModalBoxIsOpen)
{
  int seenControls = -1;
  g->SetMessageBoxHandler([&](const char* text, const char* caption, EMsgBoxType type) {
    // Asked for while the box is open, so the controls stay: the count is still 4, the background,
    // a, b and top. They are gone by the time ShowMessageBox has returned.
    g->RemoveAllControls();
    seenControls = g->NControls();
    EXPECT_STREQ(text, "Replace it?");
    EXPECT_EQ(type, kMB_YESNO);
    return kYES;
  });
  EMsgBoxResult completed = kNoResult;
  EXPECT_EQ(g->ShowMessageBox("Replace it?", "Ulvanto", kMB_YESNO, [&](EMsgBoxResult r) { completed = r; }), kYES);
  EXPECT_EQ(completed, kYES);
  EXPECT_EQ(seenControls, 4);
  EXPECT_EQ(g->NControls(), 0);
  // Without a handler or a window there is no box and no answer.
  g->SetMessageBoxHandler(nullptr);
  EXPECT_EQ(g->ShowMessageBox("x", "y", kMB_OK), kNoResult);
}

TEST(GraphicsDrawing, RecordsPrimitivesWithColourGeometryAndText)
{
  test::FakeDelegate dlg;
  IGraphicsRecording g(dlg, 100, 100);
  struct Painter : IControl
  {
    using IControl::IControl;
    void Draw(IGraphics& gr) override
    {
      const IBlend half(0.5f);
      gr.DrawArc(IColor(255, 1, 1, 1), 50, 50, 20, -135, 135, &half, 2.f);
      gr.DrawRadialLine(IColor(255, 2, 2, 2), 50, 50, 90.f, 10, 20, nullptr, 2.5f);
      gr.DrawText(IText(12, IColor(255, 3, 3, 3), "Roboto-Regular", EAlign::Far), "Hi", mRECT);
    }
  };
  g.AttachControl(new Painter(IRECT(0, 0, 100, 100)));
  g.Draw();
  const auto& r = g.Records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].op, "DrawArc");
  EXPECT_EQ(r[0].geometry, (std::vector<float>{50, 50, 20, -135, 135}));
  EXPECT_FLOAT_EQ(r[0].blend, 0.5f);
  EXPECT_FLOAT_EQ(r[0].thickness, 2.f);
  // 90 degrees clockwise from 12 o'clock points right.
  EXPECT_EQ(r[1].op, "DrawLine");
  // The line runs from radius 10 to 20 around (50, 50), so from x = 60 to 70 at y = 50.
  EXPECT_NEAR(r[1].geometry[0], 60.f, 1e-4);
  EXPECT_NEAR(r[1].geometry[1], 50.f, 1e-4);
  EXPECT_NEAR(r[1].geometry[2], 70.f, 1e-4);
  EXPECT_EQ(r[2].text, "Hi");
  EXPECT_EQ(r[2].style.mAlign, EAlign::Far);
}

TEST(GraphicsText, MeasuresWithTheEmbeddedFontsAndFallsBack)
{
  test::FakeDelegate dlg;
  IGraphicsRecording g(dlg, 880, 382);
  EXPECT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  EXPECT_TRUE(g.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf"));
  EXPECT_FALSE(g.LoadFont("Missing", "NoSuchFont.ttf"));
  const IText regular(20, COLOR_WHITE, "Roboto-Regular", EAlign::Near, EVAlign::Top);
  IRECT r(10, 10, 300, 40);
  // Also writes the text's box into r, so each measurement below starts with a rectangle of its
  // own.
  const float w = g.MeasureText(regular, "Mastering", r);
  EXPECT_GT(w, 60.f);
  EXPECT_LT(w, 120.f);
  EXPECT_FLOAT_EQ(r.L, 10.f);
  EXPECT_FLOAT_EQ(r.T, 10.f);
  EXPECT_GT(r.H(), 18.f); // the font's line box at 20 px
  // The condensed face is narrower; a missing one measures like the fallback.
  IText condensed = regular;
  condensed.mFont = "RobotoCondensed-Bold";
  IRECT rc(10, 10, 300, 40), rm(10, 10, 300, 40), ru(10, 10, 300, 40);
  EXPECT_LT(g.MeasureText(condensed, "Mastering", rc), w);
  IText missing = regular;
  missing.mFont = "Missing";
  // The font that failed to load and, below, one never asked for both fall back to a face that
  // measures like Roboto-Regular.
  EXPECT_FLOAT_EQ(g.MeasureText(missing, "Mastering", rm), w);
  missing.mFont = "NeverLoaded";
  EXPECT_FLOAT_EQ(g.MeasureText(missing, "Mastering", ru), w);
  // Centred text is placed about the rectangle's middle.
  IText centred = regular;
  centred.mAlign = EAlign::Center;
  IRECT c(0, 0, 200, 40);
  g.MeasureText(centred, "Mastering", c);
  EXPECT_NEAR(c.MW(), 100.f, 0.5f);
}

} // namespace
