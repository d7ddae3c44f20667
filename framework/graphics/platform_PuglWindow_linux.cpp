// The X11 side of the editor window: the error guard, liveness and the connection's
// descriptor, and pugl's GLX back end with enter and leave that restore the caller's context.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <algorithm>
#include <vector>

#include "framework/graphics/ITextEntry.h"
#include "framework/graphics/platform_PuglWindow.h"
#include "framework/graphics/platform_PuglWindowImpl.h"
#include "framework/platform/Utf8.h"

extern "C" {
#include "pugl/gl.h"
#include "types.h"
}

namespace iplug::platform {

namespace {

// Xlib ignores the returned value; what counts is returning at all, since its default handler ends
// the whole process, the host included.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Views whose context exists (UI thread).
std::vector<PuglView*>& LiveContexts()
{
  static std::vector<PuglView*> views;
  return views;
}

// What was current before each enter, restored at its leave (UI thread; enters nest rarely).
struct SavedContext
{
  Display* display;
  GLXDrawable draw, read;
  GLXContext context;
};
constexpr int kMaxNesting = 8;
thread_local SavedContext tSaved[kMaxNesting];
thread_local int tDepth = 0;

// The GL driver, once loaded, stays in the process and keeps pointers into the GL dispatch
// libraries it registered with: those must stay as well, or a host that unloads the module
// and loads it again gets no context (or a crash) the next time an editor opens.
void KeepGlDispatchLoaded()
{
  static const bool kept = [] {
    for (const char* lib : {"libGL.so.1", "libGLX.so.0", "libGLdispatch.so.0"})
      dlopen(lib, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return true;
  }();
  (void)kept;
}

PuglStatus Create(PuglView* view)
{
  const PuglStatus st = puglGlBackend()->create(view);
  if (st == PUGL_SUCCESS)
  {
    KeepGlDispatchLoaded();
    LiveContexts().push_back(view);
  }
  return st;
}

void Destroy(PuglView* view)
{
  auto& live = LiveContexts();
  live.erase(std::remove(live.begin(), live.end(), view), live.end());
  puglGlBackend()->destroy(view);
}

PuglStatus Enter(PuglView* view, const PuglExposeEvent* expose)
{
  if (tDepth < kMaxNesting)
    tSaved[tDepth] = {glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable(),
                      glXGetCurrentContext()};
  // Counts on past the table's end so each Leave pairs with its own Enter: a ninth nested Enter
  // saves nothing and raises the depth from 8 to 9, and its Leave brings it back to 8 and restores
  // nothing.
  ++tDepth;
  return puglGlBackend()->enter(view, expose);
}

PuglStatus Leave(PuglView* view, const PuglExposeEvent* expose)
{
  // pugl's leave goes first, while the view's context is still current; whatever it leaves current
  // is then replaced by the saved context, if there was one.
  const PuglStatus st = puglGlBackend()->leave(view, expose);
  if (tDepth > 0 && --tDepth < kMaxNesting)
  {
    const SavedContext& s = tSaved[tDepth];
    if (s.context && s.display)
      glXMakeContextCurrent(s.display, s.draw, s.read, s.context);
  }
  return st;
}

void* GetContext(PuglView* view) { return puglGlBackend()->getContext(view); }

} // namespace

int GlContextCount() { return static_cast<int>(LiveContexts().size()); }

namespace detail {

ErrorGuard::ErrorGuard(void* world) : mDisplay(world ? puglGetNativeWorld(static_cast<PuglWorld*>(world)) : nullptr)
{
  if (auto* display = static_cast<Display*>(mDisplay))
  {
    XSync(display, False); // earlier requests' errors go to the handler of their time
    // Xlib has one error handler per process, not one per display, so the one found here is kept
    // for the destructor; guards must end in the reverse order of their start.
    mPrevious = reinterpret_cast<void*>(XSetErrorHandler(IgnoreXError));
  }
}

ErrorGuard::~ErrorGuard()
{
  if (auto* display = static_cast<Display*>(mDisplay))
  {
    // Waits until the server has handled the requests made under the guard, so their late errors
    // still reach IgnoreXError and not the handler about to come back.
    XSync(display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(mPrevious));
  }
}

const PuglBackend* GlBackend()
{
  static const PuglBackend backend = [] {
    PuglBackend b = *puglGlBackend();
    b.create = Create;
    b.destroy = Destroy;
    b.enter = Enter;
    b.leave = Leave;
    b.getContext = GetContext;
    return b;
  }();
  return &backend;
}

const char* WindowClassName() { return IPLUG_WINDOW_CLASS_BASE; }

void WorldFreed() {}

void Show(PuglView* view)
{
  // An embedded window carries the XEmbed information (protocol version 0, no flags)
  // before it is mapped: an embedder that speaks XEmbed looks for it when the window
  // appears in its own, and maps it itself.
  if (puglGetParentWindow(view))
  {
    Display* display = static_cast<Display*>(puglGetNativeWorld(puglGetWorld(view)));
    const Window window = static_cast<Window>(puglGetNativeView(view));
    const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
    // An embedder may look the protocol's message atom up without creating it and
    // stop when it does not exist yet (the SDK's editor host on a bare X server).
    XInternAtom(display, "_XEMBED", False);
    const long data[2] = {0, 0};
    XChangeProperty(display, window, info, info, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(data), 2);
  }
  puglShow(view);
}

bool IsAlive(PuglWorld* world, PuglView* view)
{
  auto* display = static_cast<Display*>(puglGetNativeWorld(world));
  XWindowAttributes attributes;
  // A round trip to the server that gives 0 once the window is gone. That case also raises an X
  // error, so an ErrorGuard has to be in force around the call.
  return XGetWindowAttributes(display, static_cast<Window>(puglGetNativeView(view)), &attributes) != 0;
}

int ConnectionFd(PuglWorld* world)
{
  auto* display = static_cast<Display*>(puglGetNativeWorld(world));
  return display ? ConnectionNumber(display) : -1;
}

// The text a key types with Shift as given, from the keyboard map alone.
std::string KeyText(PuglWorld* world, uint32_t keycode, bool shift)
{
  auto* display = static_cast<Display*>(puglGetNativeWorld(world));
  XKeyEvent ev{};
  ev.type = KeyPress;
  ev.display = display;
  ev.keycode = keycode;
  ev.state = shift ? ShiftMask : 0;
  char buf[16];
  KeySym sym = 0;
  XLookupString(&ev, buf, sizeof buf, &sym, nullptr);
  uint32_t ucs = 0;
  // Only the keysym is used, not buf. Latin-1 keysyms equal their code points, and others carry
  // the code point in the low 24 bits under 0x01000000: 0x010020AC gives U+20AC. Arrows, function
  // keys and the like match neither and give empty text.
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
    ucs = static_cast<uint32_t>(sym);
  else if ((sym & 0xFF000000) == 0x01000000)
    ucs = static_cast<uint32_t>(sym & 0x00FFFFFF);
  std::string text;
  if (ucs)
    AppendUtf8(text, ucs);
  return text;
}

bool ModalStep(PuglWorld* world, double timeout)
{
  puglUpdate(world, timeout);
  return true;
}

double ScaleFactor(PuglView* view) { return puglGetScaleFactor(view); }

uintptr_t TakeFocus(PuglView* view)
{
  puglGrabFocus(view);
  return 0;
}

void ReturnFocus(PuglWorld* world, PuglView*, uintptr_t parent, uintptr_t)
{
  if (!parent)
    return;
  auto* display = static_cast<Display*>(puglGetNativeWorld(world));
  XSetInputFocus(display, static_cast<Window>(parent), RevertToParent, CurrentTime);
  // No reply is awaited, so the request would otherwise stay in Xlib's output buffer until some
  // later call.
  XFlush(display);
}

bool HoldsCapture(PuglView*) { return true; }

} // namespace detail
} // namespace iplug::platform
