/*
 * Wraps one pugl view with an OpenGL 2.1 context and turns its events into calls on a Handler.
 * Open creates the world and the view, and Close undoes both; in between, OnPuglEvent finds the
 * object through the view's handle and passes events to Dispatch. Printable keys take a detour:
 * HandleKeyPress parks them in mPendingKey until a text event brings their characters, or
 * FlushPendingKey sends them with the text looked up for the key. WriteGlBackBufferPng stands
 * apart and reads whichever GL context is current.
 */
#include "framework/graphics/platform_PuglWindow.h"

#include <glad/gl.h>

#include <cstring>
#include <vector>

#include "framework/graphics/ITextEntry.h"

extern "C" {
#include "pugl/gl.h"
}

#include "framework/graphics/platform_PuglWindowImpl.h"

#include "stb_image_write.h"

namespace iplug::platform {

namespace {

using detail::ErrorGuard;

PuglWorld* World(void* w) { return static_cast<PuglWorld*>(w); }
PuglView* View(void* v) { return static_cast<PuglView*>(v); }

PuglStatus OnPuglEvent(PuglView* view, const PuglEvent* event)
{
  auto* self = static_cast<PuglWindow*>(puglGetHandle(view));
  // An event for a view without a handle is ignored and counts as handled.
  return self ? static_cast<PuglStatus>(self->Dispatch(event)) : PUGL_SUCCESS;
}

// Shared by the windows of the process: once the GL functions are loaded, later windows skip the
// loading. While it is false, the handler gets no GL callbacks, and the next PUGL_CREATE tries
// again.
bool gGladLoaded = false;

} // namespace

PuglWindow::PuglWindow(Handler& handler) : mHandler(handler) {}

// Freeing the view can still send PUGL_DESTROY to the handler, so the handler must outlive this
// object.
PuglWindow::~PuglWindow() { Close(); }

bool PuglWindow::Open(uintptr_t parent, int width, int height, const char* title)
{
  // An open window stays as it is; the new parent, size and title are not applied.
  if (mView)
    return true;
  PuglWorld* world = puglNewWorld(PUGL_MODULE, 0);
  if (!world)
    return false;
  puglSetClassName(world, detail::WindowClassName());
  PuglView* view = puglNewView(world);
  if (!view)
  {
    puglFreeWorld(world);
    return false;
  }
  // The members are set before puglRealize, because realizing already sends events that reach
  // Dispatch, and because Close needs them to clean up when realizing fails.
  mWorld = world;
  mView = view;
  mParent = parent;
  puglSetHandle(view, this);
  puglSetEventFunc(view, OnPuglEvent);
  puglSetBackend(view, detail::GlBackend());
  puglSetViewHint(view, PUGL_USE_COMPAT_PROFILE, PUGL_TRUE);
  puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, 2);
  puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, 1);
  puglSetViewHint(view, PUGL_STENCIL_BITS, 8);
  puglSetViewHint(view, PUGL_DOUBLE_BUFFER, PUGL_TRUE);
  // Never block the host's UI thread in a buffer swap.
  puglSetViewHint(view, PUGL_SWAP_INTERVAL, 0);
  // The host decides the size of an embedded window; a window of its own can be resized by the
  // user.
  puglSetViewHint(view, PUGL_RESIZABLE, parent ? PUGL_FALSE : PUGL_TRUE);
  puglSetSizeHint(view, PUGL_DEFAULT_SIZE, static_cast<PuglSpan>(width), static_cast<PuglSpan>(height));
  if (parent)
    puglSetParentWindow(view, static_cast<PuglNativeView>(parent));
  else
    puglSetWindowTitle(view, title ? title : "");
  bool realized = false;
  {
    // The guard's scope ends before Close is called below, which sets up guards of its own.
    ErrorGuard guard(mWorld);
    realized = puglRealize(view) == PUGL_SUCCESS;
    if (realized)
      detail::Show(view);
  }
  if (!realized)
  {
    Close();
    return false;
  }
  return true;
}

void PuglWindow::Close()
{
  // Both calls need a live view and do nothing without one, so they come before it is freed.
  ReturnFocus();
  StopTimer();
  if (mView)
  {
    // The guard is built on the world, so its block must end before the world is freed.
    ErrorGuard guard(mWorld);
    puglFreeView(View(mView));
    mView = nullptr;
  }
  if (mWorld)
  {
    puglFreeWorld(World(mWorld));
    mWorld = nullptr;
    detail::WorldFreed();
  }
  // Keeps a window that is opened again from starting with a button held down or with an old key
  // waiting.
  mButtons[0] = mButtons[1] = mButtons[2] = false;
  mPendingKey.reset();
}

bool PuglWindow::IsAlive() const
{
  if (!mView)
    return false;
  ErrorGuard guard(mWorld);
  return detail::IsAlive(World(mWorld), View(mView));
}

void PuglWindow::SetSize(int width, int height)
{
  ErrorGuard guard(mWorld);
  // Sizes of zero or less are ignored; a negative one would turn into a huge unsigned value.
  if (mView && width > 0 && height > 0)
    puglSetSize(View(mView), static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void PuglWindow::SetCursor(ECursor cursor)
{
  if (!mView)
    return;
  ErrorGuard guard(mWorld);
  PuglCursor c = PUGL_CURSOR_ARROW;
  switch (cursor)
  {
  case ECursor::HAND:
    c = PUGL_CURSOR_HAND;
    break;
  case ECursor::SIZENWSE:
    c = PUGL_CURSOR_DIAGONAL;
    break;
  case ECursor::ARROW:
    break;
  }
  puglSetCursor(View(mView), c);
}

float PuglWindow::GetScaleFactor() const
{
  const double s = mView ? detail::ScaleFactor(View(mView)) : 1.0;
  // Zero, negative and NaN scales become 1, as does the scale of a window that is not open.
  return s > 0.0 ? static_cast<float>(s) : 1.f;
}

bool PuglWindow::StartTimer(double seconds)
{
  // There is one timer, with id 0, so starting again replaces the running one. mTimer records
  // whether pugl accepted it, and StopTimer relies on that.
  StopTimer();
  mTimer = mView && puglStartTimer(View(mView), 0, seconds) == PUGL_SUCCESS;
  return mTimer;
}

void PuglWindow::StopTimer()
{
  if (mTimer && mView)
    puglStopTimer(View(mView), 0);
  mTimer = false;
}

bool PuglWindow::HoldsMouseCapture() const { return mView && detail::HoldsCapture(View(mView)); }

void PuglWindow::PostRedisplay()
{
  ErrorGuard guard(mWorld);
  if (mView)
    puglPostRedisplay(View(mView));
}

void PuglWindow::Update(double timeout)
{
  if (!mWorld)
    return;
  ErrorGuard guard(mWorld);
  puglUpdate(World(mWorld), timeout);
  // A printable key whose text event did not come in this pass is sent now, so it does not wait
  // for some later event.
  FlushPendingKey();
}

bool PuglWindow::ModalStep(double timeout)
{
  if (!mWorld)
    return false;
  ErrorGuard guard(mWorld);
  // The answer is taken before the waiting key is delivered, so what the handler does with that
  // key does not change it.
  const bool go = detail::ModalStep(World(mWorld), timeout);
  FlushPendingKey();
  return go;
}

void PuglWindow::GrabFocus()
{
  // A second grab without a return in between is ignored; otherwise mFocusBefore would be
  // overwritten with the focus this window itself holds.
  if (!mView || mHoldsKeyboard)
    return;
  ErrorGuard guard(mWorld);
  mHoldsKeyboard = true;
  mFocusBefore = detail::TakeFocus(View(mView));
}

void PuglWindow::ReturnFocus()
{
  if (!mView || !mHoldsKeyboard)
    return;
  ErrorGuard guard(mWorld);
  // The flag drops before the focus moves, so a handler that calls this again in response returns
  // at the test above.
  mHoldsKeyboard = false;
  detail::ReturnFocus(World(mWorld), View(mView), mParent, mFocusBefore);
}

int PuglWindow::GetConnectionFd() const { return mWorld ? detail::ConnectionFd(World(mWorld)) : -1; }

uintptr_t PuglWindow::GetNativeWindow() const { return mView ? puglGetNativeView(View(mView)) : 0; }

double PuglWindow::GetTime() const { return mWorld ? puglGetTime(World(mWorld)) : 0.0; }

void PuglWindow::SetClipboardText(const std::string& text)
{
  ErrorGuard guard(mWorld);
  if (mView)
    puglSetClipboard(View(mView), "text/plain", text.data(), text.size());
}

// The text does not come back from here: puglPaste leads to PUGL_DATA_OFFER, where Dispatch picks
// a text type, and then to PUGL_DATA, which calls OnClipboardText.
void PuglWindow::RequestClipboardText()
{
  ErrorGuard guard(mWorld);
  if (mView)
    puglPaste(View(mView));
}

IMouseMod PuglWindow::Mods(unsigned state) const
{
  // The buttons come from mButtons as Dispatch keeps it; the event's state supplies just the
  // modifier keys.
  return IMouseMod(mButtons[0], mButtons[1], (state & PUGL_MOD_SHIFT) != 0, (state & PUGL_MOD_CTRL) != 0,
                   (state & PUGL_MOD_ALT) != 0);
}

namespace {

// Keys without a case of their own go to VirtualKeyForChar, so 'a' and 'A' both give the key of A,
// and a character that is neither letter nor digit gives none.
int VirtualKey(uint32_t key)
{
  switch (key)
  {
  case PUGL_KEY_BACKSPACE:
    return kVK_BACK;
  case PUGL_KEY_ESCAPE:
    return kVK_ESCAPE;
  case PUGL_KEY_DELETE:
    return kVK_DELETE;
  case '\t':
    return kVK_TAB;
  case '\r':
  case '\n':
    return kVK_RETURN;
  case PUGL_KEY_LEFT:
    return kVK_LEFT;
  case PUGL_KEY_RIGHT:
    return kVK_RIGHT;
  case PUGL_KEY_UP:
    return kVK_UP;
  case PUGL_KEY_DOWN:
    return kVK_DOWN;
  case PUGL_KEY_HOME:
    return kVK_HOME;
  case PUGL_KEY_END:
    return kVK_END;
  case PUGL_KEY_PAGE_UP:
    return kVK_PRIOR;
  case PUGL_KEY_PAGE_DOWN:
    return kVK_NEXT;
  case PUGL_KEY_INSERT:
    return kVK_INSERT;
  case ' ':
    return kVK_SPACE;
  default:
    return VirtualKeyForChar(key);
  }
}

} // namespace

void PuglWindow::FlushPendingKey()
{
  if (std::optional<IKeyPress> key = std::move(mPendingKey))
  {
    // Moving from an optional leaves it holding an emptied value, so it must be reset. That
    // happens before OnKey, so that a handler which runs the event loop does not send the key
    // again.
    mPendingKey.reset();
    mHandler.OnKey(mPendingX, mPendingY, *key);
  }
}

void PuglWindow::HandleKeyPress(const void* e)
{
  const PuglKeyEvent& k = static_cast<const PuglEvent*>(e)->key;
  const bool shift = (k.state & PUGL_MOD_SHIFT) != 0, ctrl = (k.state & PUGL_MOD_CTRL) != 0,
             alt = (k.state & PUGL_MOD_ALT) != 0;
  const float x = static_cast<float>(k.x), y = static_cast<float>(k.y);
  IKeyPress key(nullptr, VirtualKey(k.key), shift, ctrl, alt);
  // Leaves out control characters, delete, and the range from 0xE000 up, where pugl places its
  // special keys: 'a' (0x61) is printable, return (0x0D) is not.
  const bool printable = k.key >= 0x20 && k.key != PUGL_KEY_DELETE && k.key < 0xE000;
  // With Ctrl held, the text would be a control character, which Dispatch drops, so the key is
  // sent at once. It is reported only if it has a virtual key, as it brings no text.
  if (!printable || ctrl)
  {
    if (key.VK != kVK_NONE)
      mHandler.OnKey(x, y, key);
    return;
  }
  // Used when no text event follows, for instance because the host keeps it; if one does follow,
  // its characters replace these.
  key.utf8 = detail::KeyText(World(mWorld), k.keycode, shift);
  mPendingKey = std::move(key);
  mPendingX = x;
  mPendingY = y;
}

int PuglWindow::Dispatch(const void* e)
{
  const auto* event = static_cast<const PuglEvent*>(e);
  PuglView* view = View(mView);
  // Any other event means that the waiting key gets no text, so it is sent first. This keeps the
  // order: of two presses in a row without text, the first is delivered before the second takes
  // its place.
  if (event->type != PUGL_TEXT)
    FlushPendingKey();
  switch (event->type)
  {
  case PUGL_CREATE:
    // Loading needs a current GL context, and pugl makes it current for this event.
    if (!gGladLoaded)
      gGladLoaded = gladLoadGL(reinterpret_cast<GLADloadfunc>(puglGetProcAddress)) != 0;
    if (gGladLoaded)
      mHandler.OnGlCreate();
    break;
  case PUGL_DESTROY:
    if (gGladLoaded)
      mHandler.OnGlDestroy();
    break;
  case PUGL_CONFIGURE:
    mHandler.OnConfigure(static_cast<int>(event->configure.width), static_cast<int>(event->configure.height));
    break;
  case PUGL_EXPOSE:
    if (gGladLoaded)
      mHandler.OnExpose();
    break;
  case PUGL_BUTTON_PRESS:
  case PUGL_BUTTON_RELEASE: {
    const PuglButtonEvent& b = event->button;
    const bool press = event->type == PUGL_BUTTON_PRESS;
    // Updated before Mods is called, so a press already reports its own button as held and a
    // release reports it as up. Further buttons have no place in the array.
    if (b.button < 3)
      mButtons[b.button] = press;
    // Buttons 3 and 4 of X11 are the wheel, reported as scroll events. Press times come
    // from pugl's monotonic clock: Win32's message time is a signed count that wraps.
    if (b.button < 2)
      mHandler.OnButton(press, static_cast<int>(b.button), static_cast<float>(b.x), static_cast<float>(b.y),
                        Mods(b.state), GetTime());
    break;
  }
  case PUGL_MOTION:
    mHandler.OnMotion(static_cast<float>(event->motion.x), static_cast<float>(event->motion.y),
                      Mods(event->motion.state));
    break;
  case PUGL_SCROLL: {
    const PuglScrollEvent& s = event->scroll;
    float dy = static_cast<float>(s.dy);
    // A wheel step with a direction counts as exactly 1 or -1; smooth scrolling keeps its own dy.
    if (s.direction == PUGL_SCROLL_UP)
      dy = 1.f;
    else if (s.direction == PUGL_SCROLL_DOWN)
      dy = -1.f;
    // Purely sideways scrolling has dy = 0 and is not passed on.
    if (dy != 0.f)
      mHandler.OnScroll(static_cast<float>(s.x), static_cast<float>(s.y), dy, Mods(s.state));
    break;
  }
  case PUGL_POINTER_OUT:
    // A real departure and one caused by a pointer grab are reported separately; other crossings
    // are ignored.
    if (event->crossing.mode == PUGL_CROSSING_NORMAL)
      mHandler.OnPointerOut();
    else if (event->crossing.mode == PUGL_CROSSING_GRAB)
      mHandler.OnPointerGrabbed();
    break;
  case PUGL_KEY_PRESS:
    HandleKeyPress(event);
    break;
  case PUGL_TEXT: {
    const auto first = static_cast<unsigned char>(event->text.string[0]);
    // The waiting press supplies the virtual key and the modifiers. Text that comes without one,
    // such as a second event for the same press, has no virtual key.
    IKeyPress key = mPendingKey ? *mPendingKey : IKeyPress(nullptr, kVK_NONE);
    mPendingKey.reset();
    // Control characters (Ctrl with a letter) came as key presses already.
    if (first >= 0x20 && first != 0x7F)
    {
      // The length limit keeps the read within the event's array even if no zero ends it.
      key.utf8.assign(event->text.string, strnlen(event->text.string, sizeof event->text.string));
      mHandler.OnKey(static_cast<float>(event->text.x), static_cast<float>(event->text.y), key);
    }
    break;
  }
  case PUGL_TIMER:
    mHandler.OnTimer();
    break;
  case PUGL_FOCUS_OUT:
    // A button released while another window has the focus may not be reported here, so none is
    // kept as held.
    mButtons[0] = mButtons[1] = mButtons[2] = false;
    mHandler.OnFocusOut();
    break;
  case PUGL_DATA_OFFER: {
    const uint32_t n = puglGetNumClipboardTypes(view);
    for (uint32_t i = 0; i < n; ++i)
    {
      const char* type = puglGetClipboardType(view, i);
      if (type && (std::strcmp(type, "text/plain") == 0 || std::strcmp(type, "UTF8_STRING") == 0))
      {
        puglAcceptOffer(view, &event->offer, i);
        // Leaves the for loop, not the switch: the first text type is accepted and the rest are
        // not looked at.
        break;
      }
    }
    break;
  }
  case PUGL_DATA: {
    size_t len = 0;
    const void* data = puglGetClipboard(view, event->data.typeIndex, &len);
    // Copied by length, since the data need not end in a zero. When nothing can be read, the
    // handler is not called.
    if (data)
      mHandler.OnClipboardText(std::string(static_cast<const char*>(data), len));
    break;
  }
  default:
    break;
  }
  return PUGL_SUCCESS;
}

// Call this with the window's GL context current and before the buffers are swapped, because the
// back buffer's contents are undefined after a swap.
bool WriteGlBackBufferPng(const char* path, int width, int height)
{
  if (!path || width <= 0 || height <= 0)
    return false;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
  // Waits until the drawing issued so far is complete.
  glFinish();
  glReadBuffer(GL_BACK);
  // Asks for rows without padding, which is what the buffer size and the stride assume.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (glGetError() != GL_NO_ERROR)
    return false;
  // GL's first row is the bottom one.
  const int stride = width * 4;
  stbi_flip_vertically_on_write(1);
  const bool ok = stbi_write_png(path, width, height, 4, pixels.data(), stride) != 0;
  // The flip setting is global to stb_image_write, so it goes back to 0 for images whose first row
  // is the top one.
  stbi_flip_vertically_on_write(0);
  return ok;
}

} // namespace iplug::platform
