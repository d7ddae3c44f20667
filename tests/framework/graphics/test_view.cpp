// The VST3 view on the recording back end: opening and closing order, size
// negotiation with the host, content scale and the host's run loop.
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeDelegate.h"
#include "framework/graphics/IGraphicsRecording.h"
#include "framework/vst3/view/IGraphicsVST3View.h"

using namespace iplug;
using namespace Steinberg;

namespace {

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
  float makeScale = 1.f;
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
  int handlers = 0;
};

void* const kParent = reinterpret_cast<void*>(uintptr_t{0x123});

class Vst3ViewTest : public ::testing::Test
{
protected:
  void SetUp() override { view = MakeVST3View(plugin); }
  void TearDown() override { view->release(); }
  Plugin plugin;
  IPlugView* view = nullptr;
};

TEST_F(Vst3ViewTest, OpensAndClosesInOrder)
{
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(view->attached(kParent, kPlatformTypeHWND), kResultFalse);
  EXPECT_TRUE(plugin.events.empty());

  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(plugin.events, (std::vector<std::string>{"make", "layout 1 1 open", "OnUIOpen"}));
  ASSERT_NE(plugin.GetUI(), nullptr);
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
  plugin.makeScale = 1.25f;
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  view->removed();
  plugin.SetEditorSize(1320, 573); // e.g. a state restored while closed
  plugin.makeScale = 1.5f;
  plugin.events.clear();
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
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

  ViewRect allowed(10, 20, 510, 420), big(10, 20, 2010, 420);
  EXPECT_EQ(view->checkSizeConstraint(&allowed), kResultTrue);
  EXPECT_EQ(allowed.right, 510);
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
  ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
  // Set before attaching, as some hosts do: used as the screen scale at opening.
  EXPECT_EQ(scaling->setContentScaleFactor(1.5f), kResultTrue);
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(plugin.events,
            (std::vector<std::string>{"make", "OnParentWindowResize 1320x573", "layout 1 1.5 open", "OnUIOpen"}));
  EXPECT_EQ(frame.resizes, (std::vector<std::pair<int, int>>{{1320, 573}}));
  EXPECT_EQ(plugin.GetEditorWidth(), 1320);
  // The frame tick runs on the host's loop; the recording back end has no descriptor.
  EXPECT_EQ(frame.intervals, (std::vector<Linux::TimerInterval>{16}));
  EXPECT_EQ(frame.handlers, 0);
  ASSERT_NE(frame.timer, nullptr);
  auto* g = static_cast<IGraphicsRecording*>(plugin.GetUI());
  const int frames = g->FramesDrawn();
  frame.timer->onTimer();
  EXPECT_EQ(g->FramesDrawn(), frames + 1);
  frame.timer->onTimer(); // nothing dirty
  EXPECT_EQ(g->FramesDrawn(), frames + 1);

  // A resize the editor asks for reaches the host, which answers with onSize.
  g->Resize(880, 382, 0.5f, true);
  EXPECT_EQ(frame.resizes.back(), std::make_pair(660, 287));
  EXPECT_EQ(plugin.events.back(), "OnParentWindowResize 660x287");
  EXPECT_EQ(scaling->setContentScaleFactor(0.f), kInvalidArgument);
  scaling->release();

  view->removed();
  EXPECT_EQ(frame.timer, nullptr);
  view->setFrame(nullptr);
}

TEST_F(Vst3ViewTest, MessageBoxesReachTheOpenEditor)
{
  EXPECT_EQ(plugin.ShowMessageBox("a", "b", kMB_OK), kNoResult);
  ASSERT_EQ(view->attached(kParent, kPlatformTypeX11EmbedWindowID), kResultOk);
  plugin.GetUI()->SetMessageBoxHandler([](const char*, const char*, EMsgBoxType) { return kOK; });
  EXPECT_EQ(plugin.ShowMessageBox("a", "b", kMB_OK), kOK);
  view->removed();
  EXPECT_EQ(plugin.ShowMessageBox("a", "b", kMB_OK), kNoResult);
}

} // namespace
