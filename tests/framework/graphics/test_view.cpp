// The VST3 view on the recording back end: opening and closing order, size
// negotiation with the host, content scale and the host's run loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "FakeDelegate.h"
#include "framework/graphics/IGraphicsRecording.h"
#include "framework/vst3/view/IGraphicsVST3View.h"

using namespace iplug;
using namespace Steinberg;

namespace {

// The %g format drops trailing zeros, so scales read "1" or "0.75" in the expected events.
std::string Str(float v)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

class Plugin : public test::FakeDelegate
{
public:
  Plugin()
  {
    mMakeGraphicsFunc = [this] {
      Log("make");
      return new IGraphicsRecording(*this, 880, 382, 60, makeScale);
    };
    mLayoutFunc = [this](IGraphics* g) {
      Log("layout " + Str(g->GetDrawScale()) + " " + Str(g->GetScreenScale()) + (g->WindowIsOpen() ? " open" : ""));
      g->AttachPanelBackground(COLOR_BLACK);
    };
  }
  bool ConstrainEditorResize(int& w, int& h) const override
  {
    const bool ok = w <= 1000 && h <= 1000;
    w = std::min(w, 1000);
    h = std::min(h, 1000);
    return ok;
  }
  void OnUIClose() override { Log(GetUI() && GetUI()->NControls() > 0 ? "OnUIClose with controls" : "OnUIClose"); }
  // With followHost, the editor takes the host's size as its window scale, as the plug-in's does.
  void OnParentWindowResize(int w, int h) override
  {
    FakeDelegate::OnParentWindowResize(w, h);
    if (followHost && GetUI())
    {
      GetUI()->Resize(880, 382, static_cast<float>(w) / 880.f, false);
      SetEditorSize(w, h);
    }
  }
  float makeScale = 1.f;
  bool followHost = false;
};

// The host's frame and run loop. Its resizeView does what the SDK's own editor host
// does: a request for the size the view already reports is taken as done.
class Frame : public IPlugFrame, public Linux::IRunLoop
{
public:
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override
  {
    ViewRect current;
    if (view->getSize(&current) == kResultTrue && current.getWidth() == r->getWidth() &&
        current.getHeight() == r->getHeight())
      return kResultTrue;
    resizes.emplace_back(r->getWidth(), r->getHeight());
    return view->onSize(r);
  }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override
  {
    ++handlers;
    return kResultTrue;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override
  {
    --handlers;
    return kResultTrue;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval ms) override
  {
    h->addRef();
    timer = h;
    intervals.push_back(ms);
    return kResultTrue;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* h) override
  {
    if (h == timer)
    {
      timer->release();
      timer = nullptr;
    }
    return kResultTrue;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
      *obj = static_cast<IPlugFrame*>(this);
    else if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
      *obj = static_cast<Linux::IRunLoop*>(this);
    else
    {
      *obj = nullptr;
      return kNoInterface;
    }
    return kResultOk; // lives on the test's stack
  }
  uint32 PLUGIN_API addRef() override { return 2; }
  uint32 PLUGIN_API release() override { return 1; }

  std::vector<std::pair<int, int>> resizes;
  std::vector<Linux::TimerInterval> intervals;
  Linux::ITimerHandler* timer = nullptr;
  // Registrations minus removals, so 0 means none is left over.
  int handlers = 0;
};

void* const kParent = reinterpret_cast<void*>(uintptr_t{0x123});

class Vst3ViewTest : public ::testing::Test
{
protected:
  void SetUp() override { view = MakeVST3View(plugin); }
  // Runs before the fixture's members are destroyed, so the view is released while its plugin
  // still exists.
  void TearDown() override { view->release(); }
  Plugin plugin;
  IPlugView* view = nullptr;
};

TEST_F(Vst3ViewTest, OpensAndClosesInOrder)
{
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(view->attached(kParent, kPlatformTypeHWND), kResultFalse);
  // A refused platform type must be turned down before any graphics is made.
  EXPECT_TRUE(plugin.events.empty());

  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(plugin.events, (std::vector<std::string>{"make", "layout 1 1 open", "OnUIOpen"}));
  ASSERT_NE(plugin.GetUI(), nullptr);
  // The delegate's functions are set just while an editor is open; after removed() they must be
  // empty again, or they would lead to a graphics that is gone.
  EXPECT_TRUE(plugin.mMessageBoxFunc);
  EXPECT_TRUE(plugin.mParamToUIFunc);
  EXPECT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultFalse); // once only

  plugin.GetUI()->Resize(880, 382, 0.75f, true);
  plugin.events.clear();
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(plugin.events, (std::vector<std::string>{"OnUIClose with controls"}));
  EXPECT_EQ(plugin.GetUI(), nullptr);
  EXPECT_FALSE(plugin.mMessageBoxFunc);
  EXPECT_FALSE(plugin.mParamToUIFunc);
  // The scale outlives the graphics in the delegate, which is what the second opening draws on.
  EXPECT_FLOAT_EQ(plugin.GetEditorScale(), 0.75f);
  EXPECT_EQ(view->removed(), kResultFalse);

  // The next opening restores the last editor's scale before the layout runs.
  plugin.events.clear();
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(plugin.events, (std::vector<std::string>{"make", "layout 0.75 1 open", "OnUIOpen"}));
  view->removed();
}

TEST_F(Vst3ViewTest, ARestoredSizeWinsOverTheLastEditorsScale)
{
  // The first editor leaves 1.25 behind as the last scale, a value that differs from the 1.5
  // expected later.
  plugin.makeScale = 1.25f;
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  view->removed();
  // 880 x 382 at 1.5 is 1320 x 573, matching the scale the next graphics is made with.
  plugin.SetEditorSize(1320, 573); // e.g. a state restored while closed
  plugin.makeScale = 1.5f;
  plugin.events.clear();
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  // Entry 0 is "make". A 1.25 here would mean that the old editor's scale had overridden the
  // restored size.
  EXPECT_EQ(plugin.events[1], "layout 1.5 1 open");
  view->removed();
}

TEST_F(Vst3ViewTest, SizesGoThroughTheDelegate)
{
  plugin.SetEditorSize(990, 430);
  ViewRect r;
  ASSERT_EQ(view->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 990);
  EXPECT_EQ(r.getHeight(), 430);
  EXPECT_EQ(view->canResize(), kResultTrue);

  // The rectangles start away from the origin to show that the width is limited, not the right
  // edge: 2000 becomes 1000, so right is 10 + 1000 = 1010.
  ViewRect allowed(10, 20, 510, 420), big(10, 20, 2010, 420);
  EXPECT_EQ(view->checkSizeConstraint(&allowed), kResultTrue);
  EXPECT_EQ(allowed.right, 510);
  // True although the delegate's own check returns false, because the rectangle has been corrected
  // in place.
  EXPECT_EQ(view->checkSizeConstraint(&big), kResultTrue);
  EXPECT_EQ(big.left, 10);
  EXPECT_EQ(big.right, 1010);
  EXPECT_EQ(big.bottom, 420);

  ViewRect host(0, 0, 700, 300);
  view->onSize(&host);
  EXPECT_EQ(plugin.events.back(), "OnParentWindowResize 700x300");
}

TEST_F(Vst3ViewTest, ContentScaleAndHostResizeRequests)
{
  Frame frame;
  ASSERT_EQ(view->setFrame(&frame), kResultTrue);
  IPlugViewContentScaleSupport* scaling = nullptr;
  // A successful query adds a reference, which the scaling->release() further down gives back.
  ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
  // Set before attaching, as some hosts do: used as the screen scale at opening.
  EXPECT_EQ(scaling->setContentScaleFactor(1.5f), kResultTrue);
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  // The host is resized to 880 x 382 times 1.5 before the layout runs, so the layout already sees
  // the final screen scale.
  EXPECT_EQ(plugin.events,
            (std::vector<std::string>{"make", "OnParentWindowResize 1320x573", "layout 1 1.5 open", "OnUIOpen"}));
  EXPECT_EQ(frame.resizes, (std::vector<std::pair<int, int>>{{1320, 573}}));
  EXPECT_EQ(plugin.GetEditorWidth(), 1320);
  // The frame tick runs on the host's loop; the recording back end has no descriptor.
  EXPECT_EQ(frame.intervals, (std::vector<Linux::TimerInterval>{16}));
  EXPECT_EQ(frame.handlers, 0);
  ASSERT_NE(frame.timer, nullptr);
  // Valid because Plugin's factory makes this type; the pointer must not be used after removed().
  auto* g = static_cast<IGraphicsRecording*>(plugin.GetUI());
  const int frames = g->FramesDrawn();
  frame.timer->onTimer();
  EXPECT_EQ(g->FramesDrawn(), frames + 1);
  frame.timer->onTimer(); // nothing dirty
  EXPECT_EQ(g->FramesDrawn(), frames + 1);

  // A resize the editor asks for reaches the host, which answers with onSize.
  g->Resize(880, 382, 0.5f, true);
  // Both scales count: 880 x 0.5 x 1.5 = 660, and 382 x 0.5 x 1.5 = 286.5, rounded up to 287.
  EXPECT_EQ(frame.resizes.back(), std::make_pair(660, 287));
  EXPECT_EQ(plugin.events.back(), "OnParentWindowResize 660x287");
  EXPECT_EQ(scaling->setContentScaleFactor(0.f), kInvalidArgument);
  scaling->release();

  view->removed();
  // The timer must be gone with the editor, or the host's loop would go on ticking a closed one.
  EXPECT_EQ(frame.timer, nullptr);
  // The frame lives on this test's stack and the view is released later, in TearDown, so the view
  // has to let go of it here.
  view->setFrame(nullptr);
}

struct Request
{
  int w, h;
  bool resizable; // what canResize answered while the host took it
  bool operator==(const Request& o) const { return w == o.w && h == o.h && resizable == o.resizable; }
};

std::ostream& operator<<(std::ostream& os, const Request& r)
{
  return os << r.w << "x" << r.h << (r.resizable ? " resizable" : " fixed");
}

// A host that keeps a resizable view's opening size as its window's minimum, as
// Ardour 7 under a window manager does: it takes getSize once at opening; a request
// answers onSize with the size asked, and its layout pass (before the next frame tick)
// sizes the view back to the window, which never goes below the minimum. A request
// from a view that cannot resize only sets the minimum, which its layout pass applies.
class KeepsOpeningMinimum : public Frame
{
public:
  void Open(IPlugView* v)
  {
    v->getSize(&window);
    minimum = asked = window;
  }
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override
  {
    const bool resizable = view->canResize() == kResultTrue;
    requests.push_back({r->getWidth(), r->getHeight(), resizable});
    if (inLayout)
      return kResultFalse;
    if (resizable)
      window =
        ViewRect(0, 0, std::max(r->getWidth(), minimum.getWidth()), std::max(r->getHeight(), minimum.getHeight()));
    else
      asked = ViewRect(0, 0, r->getWidth(), r->getHeight());
    layoutDue = true;
    return view->onSize(r);
  }
  void Layout(IPlugView* view)
  {
    if (!layoutDue)
      return;
    layoutDue = false;
    minimum = asked;
    inLayout = true;
    ViewRect current;
    if (view->getSize(&current) == kResultTrue && view->canResize() == kResultTrue &&
        (current.getWidth() != window.getWidth() || current.getHeight() != window.getHeight()))
      view->onSize(&window);
    inLayout = false;
  }
  // The host's main loop: its layout pass, then the view's frame tick.
  void Run(IPlugView* view, int frames)
  {
    for (int i = 0; i < frames; ++i)
    {
      Layout(view);
      if (timer)
        timer->onTimer();
    }
  }

  ViewRect window, minimum, asked;
  std::vector<Request> requests;
  bool layoutDue = false, inLayout = false;
};

// A host that resizes its window to every request and answers onSize with it, as
// plughost does (the SDK's editor host and Carla also follow the request).
class FollowsEveryRequest : public Frame
{
public:
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override
  {
    requests.push_back({r->getWidth(), r->getHeight(), view->canResize() == kResultTrue});
    return view->onSize(r);
  }
  std::vector<Request> requests;
};

// Window sizes of the settings menu, from the size the view opened at.
struct Shrink
{
  float from, to;
  int fromW, fromH, toW, toH;
};
const Shrink kShrinks[] = {{1.f, 0.75f, 880, 382, 660, 287}, {1.25f, 1.f, 1100, 478, 880, 382}};

TEST(Vst3ViewHostMinimum, ASmallerWindowSizeShrinksAHostThatKeepsTheOpeningSizeAsMinimum)
{
  for (const Shrink& s : kShrinks)
  {
    SCOPED_TRACE(Str(s.from) + " -> " + Str(s.to));
    Plugin plugin;
    plugin.followHost = true;
    plugin.makeScale = s.from;
    plugin.SetEditorSize(s.fromW, s.fromH);
    IPlugView* view = MakeVST3View(plugin);
    KeepsOpeningMinimum host;
    ASSERT_EQ(view->setFrame(&host), kResultTrue);
    ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
    host.Open(view);
    host.Run(view, 2);
    ASSERT_TRUE(host.requests.empty());

    plugin.GetUI()->Resize(880, 382, s.to, true); // what the menu's window size does
    host.Run(view, 4);
    // Asked as a fixed view, which lowers the minimum, then once more as a resizable one.
    EXPECT_EQ(host.requests, (std::vector<Request>{{s.toW, s.toH, false}, {s.toW, s.toH, true}}));
    EXPECT_EQ(host.window.getWidth(), s.toW);
    EXPECT_EQ(host.window.getHeight(), s.toH);
    EXPECT_EQ(host.minimum.getWidth(), s.toW);
    ViewRect r;
    ASSERT_EQ(view->getSize(&r), kResultTrue);
    EXPECT_EQ(r.getWidth(), s.toW);
    EXPECT_EQ(r.getHeight(), s.toH);
    EXPECT_FLOAT_EQ(plugin.GetUI()->GetDrawScale(), s.to);
    EXPECT_EQ(view->canResize(), kResultTrue);

    // Growing again is one request, as before.
    host.requests.clear();
    plugin.GetUI()->Resize(880, 382, s.from, true);
    host.Run(view, 4);
    EXPECT_EQ(host.requests, (std::vector<Request>{{s.fromW, s.fromH, true}}));
    EXPECT_EQ(host.window.getWidth(), s.fromW);

    // A view closed before its next tick makes no second request when it reopens.
    host.requests.clear();
    plugin.GetUI()->Resize(880, 382, s.to, true);
    host.Layout(view); // sized back
    ASSERT_EQ(view->removed(), kResultOk);
    ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
    host.Run(view, 4);
    EXPECT_EQ(host.requests, (std::vector<Request>{{s.toW, s.toH, false}}));
    view->removed();
    view->setFrame(nullptr);
    view->release();
  }
}

TEST(Vst3ViewHostMinimum, AHostThatFollowsTheRequestGetsItOnce)
{
  Plugin plugin;
  plugin.followHost = true;
  IPlugView* view = MakeVST3View(plugin);
  FollowsEveryRequest host;
  ASSERT_EQ(view->setFrame(&host), kResultTrue);
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  plugin.GetUI()->Resize(880, 382, 0.75f, true);
  for (int i = 0; i < 4; ++i)
    host.timer->onTimer();
  EXPECT_EQ(host.requests, (std::vector<Request>{{660, 287, false}}));
  EXPECT_EQ(plugin.GetEditorWidth(), 660);
  plugin.GetUI()->Resize(880, 382, 1.f, true);
  for (int i = 0; i < 4; ++i)
    host.timer->onTimer();
  EXPECT_EQ(host.requests.size(), 2u);
  EXPECT_EQ(host.requests.back(), (Request{880, 382, true}));
  view->removed();
  view->setFrame(nullptr);
  view->release();
}

TEST_F(Vst3ViewTest, MessageBoxesReachTheOpenEditor)
{
  EXPECT_EQ(plugin.ShowMessageBox("a", "b", kMB_OK), kNoResult);
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  // The handler answers in place of a real box, so the kOK below can only have come through the
  // open editor.
  plugin.GetUI()->SetMessageBoxHandler([](const char*, const char*, EMsgBoxType) { return kOK; });
  EXPECT_EQ(plugin.ShowMessageBox("a", "b", kMB_OK), kOK);
  view->removed();
  // Closing must cut the path again: the same call gives no result, as before the opening.
  EXPECT_EQ(plugin.ShowMessageBox("a", "b", kMB_OK), kNoResult);
}

} // namespace
