// The editor view's lifetime through the bundle, as hosts release things: the
// plug-in before or after its view, removed() before or after, with the editor
// open or closed, a timer tick the host queued before an unregistration, one view
// per instance, and no timer left on the host's run loop once the module is gone
// (run under AddressSanitizer: a call into a freed object is a failure there).
#include <memory>
#include <string>
#include <vector>

#include "framework/IPlugRefCount.h"
#include "framework/vst3/IPlugVST3Query.h"
#include "framework/graphics/OnScreen.h"
#include "pluginterfaces/gui/iplugview.h"
#include "tools/host/VstHost.h"

using namespace Steinberg;
using namespace onscreen;

namespace {

// The host's plug frame with its run loop, as Linux hosts offer it to the view. Timers
// run when the test says so; a host may also have taken a tick out already ("queued")
// and deliver it after the handler was unregistered.
class HostFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
  struct Timer
  {
    Linux::ITimerHandler* handler;
    int interval, elapsed;
  };

  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override
  {
    return view && r ? view->onSize(r) : kInvalidArgument;
  }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* h, Linux::FileDescriptor fd) override
  {
    if (!h)
      return kInvalidArgument;
    h->addRef();
    handlers.emplace_back(h, fd);
    return kResultTrue;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* h) override
  {
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
      if (it->first == h)
      {
        h->release();
        handlers.erase(it);
        return kResultTrue;
      }
    return kResultFalse;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval ms) override
  {
    if (!h)
      return kInvalidArgument;
    h->addRef();
    timers.push_back({h, static_cast<int>(ms), 0});
    return kResultTrue;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* h) override
  {
    for (auto it = timers.begin(); it != timers.end(); ++it)
      if (it->handler == h)
      {
        h->release();
        timers.erase(it);
        return kResultTrue;
      }
    return kResultFalse;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    return iplug::QueryInterfaces<IPlugFrame, Linux::IRunLoop>(this, iid, obj);
  }
  uint32 PLUGIN_API addRef() override { return mRefs.AddRef(); }
  uint32 PLUGIN_API release() override { return mRefs.Release(this); }

  // `ms` milliseconds of the loop: due timers, then every readable descriptor.
  void Run(int ms)
  {
    for (int t = 0; t < ms; ++t)
      for (size_t i = 0; i < timers.size(); ++i)
        if (++timers[i].elapsed >= timers[i].interval)
        {
          timers[i].elapsed = 0;
          timers[i].handler->onTimer(); // may unregister timers after it, never itself here
        }
    auto hs = handlers;
    for (auto& h : hs)
      h.first->onFDIsSet(h.second);
  }
  // One tick of every timer taken out of the loop now, delivered by Deliver().
  void Queue()
  {
    for (auto& t : timers)
    {
      t.handler->addRef();
      queued.push_back(t.handler);
    }
  }
  void Deliver()
  {
    for (auto* h : queued)
    {
      h->onTimer();
      h->release();
    }
    queued.clear();
  }

  std::vector<Timer> timers;
  std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
  std::vector<Linux::ITimerHandler*> queued;

private:
  iplug::RefCount mRefs;
};

// One loaded module, one instance without a run loop in its host context (as most
// Linux hosts: the run loop comes with the view's frame), its view and the frame.
struct Session
{
  std::unique_ptr<vsthost::Module> module;
  std::unique_ptr<vsthost::Plugin> plugin;
  HostFrame* frame = new HostFrame();
  HostWindow window{900, 400};

  bool Load()
  {
    std::string err;
    module = vsthost::Module::Load(ULVANTO_BUNDLE_PATH, err);
    if (module)
    {
      vsthost::HostOptions options;
      options.runLoop = false;
      plugin = vsthost::Plugin::Create(*module, err, nullptr, options);
    }
    EXPECT_TRUE(plugin) << err;
    return plugin != nullptr;
  }
  // The host unloads the module last: nothing of it may still be on the run loop.
  void Unload()
  {
    plugin.reset();
    module.reset();
    EXPECT_TRUE(frame->timers.empty()) << frame->timers.size() << " timer(s) left on the run loop";
    EXPECT_TRUE(frame->handlers.empty()) << frame->handlers.size() << " event handler(s) left on the run loop";
    EXPECT_TRUE(frame->queued.empty());
    // What is left points into the unloaded module: never called.
    frame->timers.clear();
    frame->handlers.clear();
    frame->queued.clear();
    frame->release();
    frame = nullptr;
  }
};

enum class Step
{
  Attach,        // attached() in the host's window
  Run,           // 100 ms of the run loop
  Queue,         // the run loop takes one tick of each timer out
  Deliver,       // ... and delivers it now
  GetSize,       // the host asks the view for its size
  Removed,       // removed()
  ReleaseView,   // setFrame(nullptr) and the host's last release of the view
  ReleasePlugin, // terminate() and the host's last release of the plug-in
};

struct Order
{
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const Order& o, std::ostream* os) { *os << o.name; }

class ReleaseOrders : public ::testing::TestWithParam<Order>
{
};

TEST_P(ReleaseOrders, NoCallReachesADestroyedObject)
{
  REQUIRE_X();
  Session s;
  ASSERT_TRUE(s.Load());
  ASSERT_NE(s.window.display, nullptr);
  IPlugView* view = s.plugin->CreateView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->setFrame(s.frame), kResultTrue);
  for (Step step : GetParam().steps)
    switch (step)
    {
    case Step::Attach:
      ASSERT_EQ(view->attached(s.window.Parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
      break;
    case Step::Run:
      s.frame->Run(100);
      break;
    case Step::Queue:
      s.frame->Queue();
      break;
    case Step::Deliver:
      s.frame->Deliver();
      break;
    case Step::GetSize: {
      ViewRect r;
      EXPECT_EQ(view->getSize(&r), kResultTrue);
      EXPECT_GT(r.getWidth(), 0);
      break;
    }
    case Step::Removed:
      EXPECT_EQ(view->removed(), kResultOk);
      break;
    case Step::ReleaseView:
      view->setFrame(nullptr);
      EXPECT_EQ(view->release(), 0u);
      view = nullptr;
      break;
    case Step::ReleasePlugin:
      s.plugin.reset();
      break;
    }
  if (view)
    view->release();
  s.Unload();
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
  Editor, ReleaseOrders,
  ::testing::Values(
    Order{"PluginFirstEditorClosed", {S::Run, S::ReleasePlugin, S::GetSize, S::Run, S::ReleaseView}},
    Order{"PluginFirstEditorOpenRemovedAfter",
          {S::Attach, S::Run, S::ReleasePlugin, S::Run, S::GetSize, S::Removed, S::ReleaseView}},
    Order{"PluginFirstEditorOpenNeverRemoved", {S::Attach, S::Run, S::ReleasePlugin, S::Run, S::ReleaseView}},
    Order{"PluginBetweenRemovedAndViewRelease",
          {S::Attach, S::Run, S::Removed, S::ReleasePlugin, S::Run, S::GetSize, S::ReleaseView}},
    Order{"ViewFirstEditorOpen", {S::Attach, S::Run, S::Removed, S::ReleaseView, S::Run, S::ReleasePlugin}},
    Order{"ViewFirstNeverRemoved", {S::Attach, S::Run, S::ReleaseView, S::Run, S::ReleasePlugin}},
    Order{"ViewFirstEditorClosed", {S::Run, S::GetSize, S::ReleaseView, S::Run, S::ReleasePlugin}},
    Order{"QueuedTickAfterEverythingIsReleased",
          {S::Attach, S::Run, S::Queue, S::Removed, S::ReleaseView, S::ReleasePlugin, S::Deliver}},
    Order{"QueuedTickAfterThePluginsRelease",
          {S::Attach, S::Run, S::Queue, S::ReleasePlugin, S::Deliver, S::Run, S::Removed, S::ReleaseView}},
    Order{"QueuedTickAfterTheViewsRelease",
          {S::Attach, S::Run, S::Queue, S::ReleaseView, S::Deliver, S::Run, S::ReleasePlugin}}),
  [](const ::testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

// One editor per instance: a second view is refused while the first exists, in
// either close order of a host that opened two windows, and offered again after.
TEST(EditorViews, OneViewPerInstance)
{
  REQUIRE_X();
  for (bool pluginFirst : {false, true})
  {
    Session s;
    ASSERT_TRUE(s.Load());
    IPlugView* first = s.plugin->CreateView();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->setFrame(s.frame), kResultTrue);
    ASSERT_EQ(first->attached(s.window.Parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    IPlugView* second = s.plugin->CreateView();
    EXPECT_EQ(second, nullptr);
    if (second) // as the SDK's editor host does with --secondWindow
    {
      HostWindow other(900, 400);
      second->setFrame(s.frame);
      EXPECT_EQ(second->attached(other.Parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
      s.frame->Run(50);
      second->removed();
      second->release();
    }
    s.frame->Run(50);
    EXPECT_EQ(first->removed(), kResultOk);
    EXPECT_EQ(s.plugin->CreateView(), nullptr); // removed, not yet released
    first->setFrame(nullptr);
    if (pluginFirst)
    {
      s.plugin.reset();
      first->release();
    }
    else
    {
      first->release();
      // Released: the next opening gets a view again.
      IPlugView* again = s.plugin->CreateView();
      ASSERT_NE(again, nullptr);
      ASSERT_EQ(again->setFrame(s.frame), kResultTrue);
      EXPECT_EQ(again->attached(s.window.Parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
      s.frame->Run(50);
      EXPECT_EQ(again->removed(), kResultOk);
      again->setFrame(nullptr);
      again->release();
    }
    s.Unload();
  }
}

} // namespace
