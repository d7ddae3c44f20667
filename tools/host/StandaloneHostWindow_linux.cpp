/*
 * Opens a view in an X11 window made with pugl and serves it as frame and run loop until the time
 * is up. RunEditorInOwnWindow settles scale and size, realizes the window, sets the frame and
 * attaches the view; its loop then alternates pugl's events with HostFrame::RunOnce, which calls
 * the timers and descriptors that the view has registered. The size kept in HostFrame follows the
 * view's resize requests and tells SaveWindowPng how much to read. The frame is set before
 * attaching and the picture taken before removal.
 */
#include "tools/host/StandaloneHostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

extern "C" {
#include "pugl/pugl.h"
#include "pugl/stub.h"
}

#include "stb_image_write.h"
#include "framework/IPlugRefCount.h"
#include "framework/vst3/IPlugVST3Query.h"

using namespace Steinberg;

namespace iplug {

namespace {

using Clock = std::chrono::steady_clock;

// The host's plug frame and run loop in one object.
class HostFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
  struct Timer
  {
    Linux::ITimerHandler* handler;
    std::chrono::milliseconds interval;
    // Absolute time of the next call; RunOnce moves it on by interval.
    Clock::time_point due;
  };
  struct Handler
  {
    Linux::IEventHandler* handler;
    int fd;
  };

  explicit HostFrame(PuglView* window) : mWindow(window) {}
  virtual ~HostFrame() = default;

  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
  {
    if (!view || !newSize || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
      return kInvalidArgument;
    // The window takes the size first, so the view lays itself out in a parent that has already
    // been asked to grow or shrink. The recorded size is what the screenshot reads later.
    puglSetSize(mWindow, static_cast<unsigned>(newSize->getWidth()), static_cast<unsigned>(newSize->getHeight()));
    mWidth = newSize->getWidth();
    mHeight = newSize->getHeight();
    return view->onSize(newSize);
  }

  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
  {
    if (!handler || fd < 0)
      return kInvalidArgument;
    // Each entry holds one reference, given back when it is unregistered.
    handler->addRef();
    mHandlers.push_back({handler, fd});
    return kResultTrue;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
  {
    // Drops every entry of this handler, so one that watches several descriptors loses them all in
    // one call. Releasing inside the predicate works because remove_if tests each entry exactly
    // once.
    auto it = std::remove_if(mHandlers.begin(), mHandlers.end(), [&](const Handler& h) {
      if (h.handler != handler)
        return false;
      h.handler->release();
      return true;
    });
    mHandlers.erase(it, mHandlers.end());
    return kResultTrue;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
  {
    // A zero interval would be due on every pass, and RunOnce would never wait.
    if (!handler || milliseconds == 0)
      return kInvalidArgument;
    handler->addRef();
    const std::chrono::milliseconds interval(milliseconds);
    mTimers.push_back({handler, interval, Clock::now() + interval});
    return kResultTrue;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
  {
    auto it = std::remove_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) {
      if (t.handler != handler)
        return false;
      t.handler->release();
      return true;
    });
    mTimers.erase(it, mTimers.end());
    return kResultTrue;
  }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    return QueryInterfaces<IPlugFrame, Linux::IRunLoop>(this, iid, obj);
  }
  uint32 PLUGIN_API addRef() override { return mRefCount.AddRef(); }
  uint32 PLUGIN_API release() override { return mRefCount.Release(this); }

  // Waits at most until deadline for a ready descriptor or a due timer and runs them.
  void RunOnce(Clock::time_point deadline)
  {
    Clock::time_point next = deadline;
    for (const auto& t : mTimers)
      next = std::min(next, t.due);
    // Whole milliseconds, rounded down: 7.9 ms left waits 7. A time already past comes out
    // negative and is raised to 0 below, since a negative timeout makes poll wait without limit.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    std::vector<pollfd> fds;
    for (const auto& h : mHandlers)
      fds.push_back({h.fd, POLLIN, 0});
    poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait)));
    // Copies: a handler may unregister itself or others while it runs.
    const std::vector<Handler> handlers = mHandlers;
    // Entry i of fds and of the copy belong together, as no handler has run since fds was filled.
    // The check against the live list skips a handler that an earlier one has unregistered.
    for (size_t i = 0; i < fds.size() && i < handlers.size(); ++i)
      if ((fds[i].revents & POLLIN) && IsRegistered(handlers[i].handler))
        handlers[i].handler->onFDIsSet(handlers[i].fd);
    const auto now = Clock::now();
    // Collected before any call, because onTimer may register or unregister timers and so change
    // mTimers during the walk.
    std::vector<Linux::ITimerHandler*> due;
    for (auto& t : mTimers)
      if (t.due <= now)
      {
        due.push_back(t.handler);
        // Counted from now and not from the old due time, so missed intervals are dropped: a 10 ms
        // timer found 35 ms late is called once, then again 10 ms from now.
        t.due = now + t.interval;
      }
    for (auto* handler : due)
      if (IsTimer(handler))
        handler->onTimer();
  }

  bool Empty() const { return mHandlers.empty() && mTimers.empty(); }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  // Records the size without touching the window; used for the initial size, before the window is
  // realized.
  void SetSize(int w, int h)
  {
    mWidth = w;
    mHeight = h;
  }

private:
  bool IsRegistered(Linux::IEventHandler* h) const
  {
    return std::any_of(mHandlers.begin(), mHandlers.end(), [&](const Handler& x) { return x.handler == h; });
  }
  bool IsTimer(Linux::ITimerHandler* h) const
  {
    return std::any_of(mTimers.begin(), mTimers.end(), [&](const Timer& x) { return x.handler == h; });
  }

  iplug::RefCount mRefCount;
  PuglView* mWindow;
  std::vector<Handler> mHandlers;
  std::vector<Timer> mTimers;
  int mWidth = 0, mHeight = 0;
};

PuglStatus IgnoreEvent(PuglView*, const PuglEvent*) { return PUGL_SUCCESS; }

// What the window shows, children included, as an RGBA PNG.
bool SaveWindowPng(Display* display, Window window, int width, int height, const char* path)
{
  // Lets the server finish the requests already sent on this connection before the pixels are
  // read.
  XSync(display, False);
  // X reads back only what lies on the screen.
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  const int screen = DefaultScreen(display);
  // A 1000 pixel wide window at x = 300 ends at 1300 and fails on a 1280 pixel screen. XGetImage
  // would answer with a BadMatch error there, which Xlib's default handler turns into the end of
  // the process.
  if (x < 0 || y < 0 || x + width > DisplayWidth(display, screen) || y + height > DisplayHeight(display, screen))
  {
    std::fprintf(stderr, "plughost: the %d x %d window does not fit on the %d x %d screen\n", width, height,
                 DisplayWidth(display, screen), DisplayHeight(display, screen));
    return false;
  }
  XImage* image =
    XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image)
    return false;
  // Counts the zero bits below a colour mask: 0xff0000 gives 16. An empty mask gives 0 instead of
  // looping forever.
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1ul))
    {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shift(image->red_mask), gs = shift(image->green_mask), bs = shift(image->blue_mask);
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
    {
      const unsigned long p = XGetPixel(image, x, y);
      unsigned char* o = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u];
      o[0] = static_cast<unsigned char>((p & image->red_mask) >> rs);
      o[1] = static_cast<unsigned char>((p & image->green_mask) >> gs);
      o[2] = static_cast<unsigned char>((p & image->blue_mask) >> bs);
      // The window's pixels carry no alpha that is used here, so the picture is made opaque.
      o[3] = 255;
    }
  XDestroyImage(image);
  // The flag is global to stb_image_write, so it is set here whatever another caller left; the
  // rows already run from top to bottom.
  stbi_flip_vertically_on_write(0);
  return stbi_write_png(path, width, height, 4, rgba.data(), width * 4) != 0;
}

} // namespace

bool RunEditorInOwnWindow(IPlugView* view, float scale, double seconds, const char* pngPath,
                          std::function<void()> perFrame)
{
  if (!view || view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
    return false;
  PuglWorld* world = puglNewWorld(PUGL_PROGRAM, 0);
  if (!world)
    return false;
  PuglView* window = puglNewView(world);
  auto* frame = new HostFrame(window);
  bool ok = false;

  // The screen scale is given before the view opens, and the window made at the size
  // the view then takes: a window that grows afterwards may pass the screen's edge,
  // where X cannot read it back.
  const float s = standalone::SetContentScale(view, scale) ? scale : 1.f;
  ViewRect size;
  view->getSize(&size);
  // A view that took the scale has its size multiplied by it: 400 wide at 1.5 gives 600. If it
  // refused, s is 1 and the size stays. At least one pixel is kept, as X has no empty windows.
  const int width = std::max(1, static_cast<int>(std::lround(static_cast<float>(size.getWidth()) * s)));
  const int height = std::max(1, static_cast<int>(std::lround(static_cast<float>(size.getHeight()) * s)));
  frame->SetSize(width, height);
  // The stub backend gives the window no drawing context; the view does its own drawing inside it.
  puglSetBackend(window, puglStubBackend());
  puglSetEventFunc(window, IgnoreEvent);
  puglSetWindowTitle(window, "Editor");
  puglSetViewHint(window, PUGL_RESIZABLE, PUGL_TRUE);
  puglSetSizeHint(window, PUGL_DEFAULT_SIZE, static_cast<PuglSpan>(width), static_cast<PuglSpan>(height));
  if (puglRealize(window) == PUGL_SUCCESS)
  {
    puglShow(window);
    auto* display = static_cast<Display*>(puglGetNativeWorld(world));
    const auto xid = static_cast<Window>(puglGetNativeView(window));
    // The top left corner leaves the most room for the on-screen test in SaveWindowPng.
    XMoveWindow(display, xid, 0, 0);
    // Set before attached, so a view that looks for the run loop while attaching can already
    // register its timers and descriptors.
    view->setFrame(frame);
    if (view->attached(reinterpret_cast<void*>(xid), kPlatformTypeX11EmbedWindowID) == kResultOk)
    {
      const auto start = Clock::now();
      const auto end = standalone::RunEnd(start, seconds);
      auto nextFrame = start;
      while (Clock::now() < end)
      {
        // A timeout of 0 only handles waiting events; the waiting itself is done by poll in
        // RunOnce.
        puglUpdate(world, 0.0);
        frame->RunOnce(std::min(end, nextFrame));
        if (Clock::now() >= nextFrame)
        {
          if (perFrame)
            perFrame();
          // Advances on a fixed 16 ms grid, so after a stall perFrame runs once per pass until it
          // has caught up.
          nextFrame += std::chrono::milliseconds(16);
        }
      }
      puglUpdate(world, 0.0);
      ok = true;
      // Read while the view is still attached; after removed its content may be gone. A null or
      // empty path skips the picture and leaves ok true.
      if (pngPath && *pngPath)
        ok = SaveWindowPng(display, xid, frame->Width(), frame->Height(), pngPath);
      view->removed();
    }
    // Also reached when the view refused to attach, since the frame was set before that.
    view->setFrame(nullptr);
  }
  puglFreeView(window);
  puglFreeWorld(world);
  frame->release();
  return ok;
}

} // namespace iplug
