// Typing a value into the bundle's editor on a real window under Xvfb, as a user
// does: a click or a double click on the value opens the field with its text
// selected, so the keys replace it; the host hears nothing when the field opens
// and one begin, value and end when it commits.
#include <gtest/gtest.h>

#include <unistd.h>

#include "plugin/UlvantoParams.h"
#include "framework/graphics/OnScreen.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/BundleFixture.h"

using namespace onscreen;
using namespace Steinberg;

namespace {

// The host's frame around the view, with the run loop the editor's window events
// and frame tick run on.
class Frame : public IPlugFrame, public Linux::IRunLoop
{
public:
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override { return view->onSize(r); }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* h, Linux::FileDescriptor) override
  {
    handler = h;
    return kResultTrue;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override
  {
    handler = nullptr;
    return kResultTrue;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval) override
  {
    timer = h;
    return kResultTrue;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler*) override
  {
    timer = nullptr;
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
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  // Handles what the X server has sent the editor, and its frame ticks.
  void Pump()
  {
    for (int i = 0; i < 10; ++i)
    {
      if (handler)
        handler->onFDIsSet(0);
      if (timer)
        timer->onTimer();
      usleep(2000);
    }
  }

  Linux::IEventHandler* handler = nullptr;
  Linux::ITimerHandler* timer = nullptr;
};

// A user's press and release of the left button, as another X client sends them.
void SendClick(Display* d, Window w, int x, int y)
{
  for (const int type : {ButtonPress, ButtonRelease})
  {
    XButtonEvent b{};
    b.type = type;
    b.display = d;
    b.window = w;
    b.root = DefaultRootWindow(d);
    b.x = x;
    b.y = y;
    b.button = Button1;
    b.state = type == ButtonRelease ? Button1Mask : 0;
    b.same_screen = True;
    XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, reinterpret_cast<XEvent*>(&b));
  }
  XSync(d, False);
}

TEST(TypedEntryOnScreen, ClicksAndDoubleClicksOpenTheFieldSelectedAndTheHostHearsOneEdit)
{
  REQUIRE_X();
  HostWindow host(880, 382);
  ASSERT_NE(host.display, nullptr);
  std::string err;
  vsthost::LoadedPlugin loaded;
  ASSERT_TRUE(vsthost::LoadPlugin(ULVANTO_BUNDLE_PATH, loaded, err)) << err;
  vsthost::Plugin& plug = *loaded.plugin;
  IPlugView* view = plug.CreateView();
  ASSERT_NE(view, nullptr);
  Frame frame;
  ASSERT_EQ(view->setFrame(&frame), kResultTrue);
  ASSERT_EQ(view->attached(host.Parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
  frame.Pump();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  XQueryTree(host.display, host.window, &root, &parent, &children, &n);
  ASSERT_EQ(n, 1u);
  const Window editor = children[0];
  XFree(children);

  struct Spot
  {
    int x, y;
  };
  struct Case
  {
    const char* what;
    uint32_t id;
    std::vector<std::vector<Spot>> clicks; // each group sent at once, then the events handled
    KeySym digit;
    double typed;
  };
  // At 1x: the gain caption spans 76..156 around y 301, the LOW band's value 292..336 around y 147.
  const Case cases[] = {
    {"a click on the gain caption", kGain, {{{116, 301}}}, XK_6, -6.0},
    {"a double click on the gain caption", kGain, {{{116, 301}, {116, 301}}}, XK_5, -5.0},
    {"a click, a click that places the caret, a double click in the field",
     kGain,
     {{{116, 301}}, {{80, 301}}, {{150, 301}, {150, 301}}},
     XK_4,
     -4.0},
    {"a double click on an EQ value", kEqLow, {{{314, 147}, {314, 147}}}, XK_3, -3.0},
  };
  auto& edits = plug.Log().edits;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    edits.clear();
    for (const auto& group : c.clicks)
    {
      for (const Spot& s : group)
        SendClick(host.display, editor, s.x, s.y);
      frame.Pump();
    }
    EXPECT_TRUE(edits.empty()) << "opening the field sent " << edits.size() << " calls to the host";
    for (const KeySym k : {static_cast<KeySym>(XK_minus), c.digit, static_cast<KeySym>(XK_Return)})
      SendKey(host.display, editor, k, 0);
    XSync(host.display, False);
    frame.Pump();
    ASSERT_EQ(edits.size(), 3u) << "the typed text was refused";
    EXPECT_EQ(edits[0].kind, 'b');
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_EQ(edits[2].kind, 'e');
    for (const auto& e : edits)
      EXPECT_EQ(e.id, c.id);
    EXPECT_DOUBLE_EQ(edits[1].value, plug.PlainToNormalized(c.id, c.typed));
  }
  view->removed();
  view->setFrame(nullptr);
  view->release();
}

} // namespace
