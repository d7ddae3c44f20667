#include "framework/vst3/view/IGraphicsVST3View.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "framework/IPlugRefCount.h"
#include "framework/platform/Utf8.h"
#include "framework/vst3/IPlugVST3Handles.h"
#include "framework/vst3/IPlugVST3Query.h"
#include "framework/platform/Screen.h"

using namespace Steinberg;

namespace iplug {

namespace {

// What the last editor of a delegate left behind, for the next opening. It is
// used only while the delegate's remembered size is still the one the editor
// closed with: a size restored from a saved state in between takes precedence.
struct ClosedEditor
{
  int width = 0, height = 0;
  float scale = 1.f;
  int rememberedWidth = 0, rememberedHeight = 0;
};

std::map<const IEditorDelegate*, ClosedEditor>& ClosedEditors()
{
  static std::map<const IEditorDelegate*, ClosedEditor> editors; // UI thread only
  return editors;
}

// Editors removed while a message box of theirs was waiting (or while they were
// dispatching): deleted once they are idle again (UI thread only).
std::vector<IGraphics*>& RemovedEditors()
{
  static std::vector<IGraphics*> editors;
  return editors;
}

void DeleteIdleRemovedEditors()
{
  auto& removed = RemovedEditors();
  for (size_t i = 0; i < removed.size();)
  {
    IGraphics* g = removed[i];
    if (g->IsBusy())
    {
      ++i;
      continue;
    }
    removed.erase(removed.begin() + static_cast<std::ptrdiff_t>(i));
    g->CloseWindow();
    delete g;
  }
}

} // namespace

IPlugView* MakeVST3View(IEditorDelegate& dlg, FUnknown* owner) { return new IGraphicsVST3View(dlg, owner); }

IGraphicsVST3View::IGraphicsVST3View(IEditorDelegate& dlg, FUnknown* owner) : mOwner(owner), mDelegate(dlg)
{
  if (mOwner)
    mOwner->addRef();
}

IGraphicsVST3View::~IGraphicsVST3View()
{
  if (mGraphics)
    removed();
  StopRunLoop();
  if (mFrame)
  {
    mDelegate.OnPlugFrame(nullptr);
    mFrame->release();
    mFrame = nullptr;
  }
  // Last: this may destroy the delegate.
  if (mOwner)
    mOwner->release();
}

tresult PLUGIN_API IGraphicsVST3View::queryInterface(const TUID iid, void** obj)
{
  return QueryInterfaces<IPlugView, IPlugViewContentScaleSupport>(this, iid, obj);
}

uint32 PLUGIN_API IGraphicsVST3View::addRef() { return mRefCount.AddRef(); }

uint32 PLUGIN_API IGraphicsVST3View::release() { return mRefCount.Release(this); }

tresult PLUGIN_API IGraphicsVST3View::isPlatformTypeSupported(FIDString type)
{
#if defined(_WIN32)
  const FIDString supported = kPlatformTypeHWND;
#else
  const FIDString supported = kPlatformTypeX11EmbedWindowID;
#endif
  return type && std::strcmp(type, supported) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IGraphicsVST3View::attached(void* parent, FIDString type)
{
  if (mGraphics || !parent || isPlatformTypeSupported(type) != kResultTrue || !mDelegate.mMakeGraphicsFunc)
    return kResultFalse;
  DeleteIdleRemovedEditors();
  // A state restored on another thread reaches the UI side before the editor is built.
  mDelegate.RunPendingUIRefresh();
  IGraphics* g = mDelegate.mMakeGraphicsFunc();
  if (!g)
    return kResultFalse;
  mGraphics = g;
  mDelegate.SetUI(g);
  g->SetPlugView(ToHandle(static_cast<IPlugView*>(this)));
  g->SetHostResizeFunc([this](int w, int h) { RequestHostSize(w, h); });

  int workW = 0, workH = 0;
  if (g->QueryScreenWorkArea(parent, workW, workH))
    g->SetScreenWorkArea(workW, workH);
  // The previous editor's size and scale, unless a restored state changed the size since.
  auto& closed = ClosedEditors();
  if (auto it = closed.find(&mDelegate); it != closed.end())
  {
    const ClosedEditor last = it->second;
    closed.erase(it);
    if (last.rememberedWidth == mDelegate.GetEditorWidth() && last.rememberedHeight == mDelegate.GetEditorHeight())
      g->Resize(last.width, last.height, last.scale, false);
  }

  if (!g->OpenWindow(parent))
  {
    mDelegate.ClearOpenEditorScaledSize();
    mDelegate.SetUI(nullptr);
    mGraphics = nullptr;
    delete g;
    return kResultFalse;
  }
  g->SetScreenScale(mContentScale > 0.f ? mContentScale : g->QueryPlatformScale());
  g->PublishScaledSize();

  mDelegate.mMessageBoxFunc = [g](const char* text, const char* caption, EMsgBoxType type) {
    IGraphics* const graphics = g; // the function object may be cleared while the box waits
    const EMsgBoxResult result = graphics->ShowMessageBox(text, caption, type);
    DeleteIdleRemovedEditors();
    return result;
  };
  mDelegate.mParamToUIFunc = [g](int paramIdx, double normalized) {
    g->SetControlValueFromDelegate(paramIdx, normalized);
  };

  if (mDelegate.mLayoutFunc)
    mDelegate.mLayoutFunc(g);
  mDelegate.OnUIOpen();
  StartRunLoop();
  return kResultOk;
}

tresult PLUGIN_API IGraphicsVST3View::removed()
{
  if (!mGraphics)
    return kResultFalse;
  StopRunLoop();
  mDelegate.OnUIClose();
  IGraphics* g = mGraphics;
  ClosedEditor last;
  last.width = g->Width();
  last.height = g->Height();
  last.scale = g->GetRequestedScale();
  last.rememberedWidth = mDelegate.GetEditorWidth();
  last.rememberedHeight = mDelegate.GetEditorHeight();
  ClosedEditors()[&mDelegate] = last;
  mDelegate.SetEditorScale(last.scale);

  mDelegate.mMessageBoxFunc = nullptr;
  mDelegate.mParamToUIFunc = nullptr;
  mDelegate.ClearOpenEditorScaledSize();
  mDelegate.SetUI(nullptr);
  mGraphics = nullptr;
  mRetryWidth = mRetryHeight = 0;
  g->SetHostResizeFunc(nullptr);
  if (g->IsBusy())
  {
    // A message box's loop (or a dispatch) is still running inside it: the box
    // ends unanswered and the editor goes when it is idle again.
    g->CancelModal();
    RemovedEditors().push_back(g);
    return kResultOk;
  }
  g->CloseWindow();
  delete g; // and every control with it
  DeleteIdleRemovedEditors();
  return kResultOk;
}

tresult PLUGIN_API IGraphicsVST3View::onWheel(float) { return kResultFalse; }

namespace {

// VST3's virtual key codes and key modifiers (pluginterfaces/base/keycodes.h,
// which the packaged SDK subset lacks).
enum HostKey : int16
{
  KEY_BACK = 1,
  KEY_TAB,
  KEY_CLEAR,
  KEY_RETURN,
  KEY_PAUSE,
  KEY_ESCAPE,
  KEY_SPACE,
  KEY_NEXT,
  KEY_END,
  KEY_HOME,
  KEY_LEFT,
  KEY_UP,
  KEY_RIGHT,
  KEY_DOWN,
  KEY_PAGEUP,
  KEY_PAGEDOWN,
  KEY_SELECT,
  KEY_PRINT,
  KEY_ENTER,
  KEY_SNAPSHOT,
  KEY_INSERT,
  KEY_DELETE
};
constexpr int16 kShiftKey = 1 << 0, kAlternateKey = 1 << 1, kCommandKey = 1 << 2; // Command: Ctrl on Windows and Linux

// A key as the host forwards it: a character, a virtual key code and modifiers.
IKeyPress FromHostKey(char16 key, int16 keyCode, int16 modifiers)
{
  const bool shift = (modifiers & kShiftKey) != 0, alt = (modifiers & kAlternateKey) != 0,
             ctrl = (modifiers & kCommandKey) != 0;
  int vk = kVK_NONE;
  switch (keyCode)
  {
  case KEY_BACK:
    vk = kVK_BACK;
    break;
  case KEY_TAB:
    vk = kVK_TAB;
    break;
  case KEY_RETURN:
  case KEY_ENTER:
    vk = kVK_RETURN;
    break;
  case KEY_ESCAPE:
    vk = kVK_ESCAPE;
    break;
  case KEY_SPACE:
    vk = kVK_SPACE;
    break;
  case KEY_END:
    vk = kVK_END;
    break;
  case KEY_HOME:
    vk = kVK_HOME;
    break;
  case KEY_LEFT:
    vk = kVK_LEFT;
    break;
  case KEY_UP:
    vk = kVK_UP;
    break;
  case KEY_RIGHT:
    vk = kVK_RIGHT;
    break;
  case KEY_DOWN:
    vk = kVK_DOWN;
    break;
  case KEY_PAGEUP:
    vk = kVK_PRIOR;
    break;
  case KEY_PAGEDOWN:
    vk = kVK_NEXT;
    break;
  case KEY_INSERT:
    vk = kVK_INSERT;
    break;
  case KEY_DELETE:
    vk = kVK_DELETE;
    break;
  default:
    break;
  }
  if (vk == kVK_NONE)
  {
    // Some hosts send editing keys as their control characters only.
    switch (key)
    {
    case 0x08:
      vk = kVK_BACK;
      break;
    case 0x09:
      vk = kVK_TAB;
      break;
    case 0x0D:
      vk = kVK_RETURN;
      break;
    case 0x1B:
      vk = kVK_ESCAPE;
      break;
    case 0x7F:
      vk = kVK_DELETE;
      break;
    default:
      vk = VirtualKeyForChar(key);
      break;
    }
  }
  IKeyPress press(nullptr, vk, shift, ctrl, alt);
  // A character types text unless a control key changes its meaning.
  if (key >= 0x20 && key != 0x7F && !ctrl && keyCode == 0 && !(key >= 0xD800 && key <= 0xDFFF))
    platform::AppendUtf8(press.utf8, key);
  return press;
}

} // namespace

tresult PLUGIN_API IGraphicsVST3View::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
  if (!mGraphics || (key == 0 && keyCode == 0))
    return kResultFalse;
  return mGraphics->OnKeyDown(-1.f, -1.f, FromHostKey(key, keyCode, modifiers)) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IGraphicsVST3View::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
  if (!mGraphics || (key == 0 && keyCode == 0))
    return kResultFalse;
  return mGraphics->OnKeyUp(-1.f, -1.f, FromHostKey(key, keyCode, modifiers)) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IGraphicsVST3View::getSize(ViewRect* size)
{
  if (!size)
    return kInvalidArgument;
  int w = mDelegate.GetEditorWidth(), h = mDelegate.GetEditorHeight();
  if ((w <= 0 || h <= 0) && mGraphics)
  {
    w = mGraphics->WindowWidth();
    h = mGraphics->WindowHeight();
  }
  if (w <= 0 || h <= 0)
    return kResultFalse;
  int workW = 0, workH = 0;
  if (mGraphics ? mGraphics->GetScreenWorkArea(workW, workH) : platform::ScreenWorkArea(nullptr, workW, workH))
    mDelegate.FitEditorToScreen(w, h, workW, workH);
  *size = ViewRect(0, 0, w, h);
  return kResultTrue;
}

namespace {

// A host rectangle's sides in a type that holds any difference of two int32 edges;
// false for an inverted rectangle or a side beyond int.
bool RectSides(const ViewRect& r, int& width, int& height)
{
  const int64_t w = static_cast<int64_t>(r.right) - r.left, h = static_cast<int64_t>(r.bottom) - r.top;
  if (w < 0 || h < 0 || w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

} // namespace

tresult PLUGIN_API IGraphicsVST3View::onSize(ViewRect* newSize)
{
  if (!newSize)
    return kInvalidArgument;
  int w = 0, h = 0;
  if (!RectSides(*newSize, w, h))
    return kResultFalse;
  mHostWidth = w;
  mHostHeight = h;
  mDelegate.OnParentWindowResize(w, h);
  return kResultTrue;
}

tresult PLUGIN_API IGraphicsVST3View::onFocus(TBool) { return kResultOk; }

tresult PLUGIN_API IGraphicsVST3View::setFrame(IPlugFrame* frame)
{
  if (frame == mFrame)
    return kResultTrue;
  StopRunLoop();
  mRetryWidth = mRetryHeight = 0;
  if (frame)
    frame->addRef();
  if (mFrame)
    mFrame->release();
  mFrame = frame;
  mDelegate.OnPlugFrame(ToHandle(frame));
  if (mGraphics)
    StartRunLoop();
  return kResultTrue;
}

tresult PLUGIN_API IGraphicsVST3View::canResize() { return mAskingFixed ? kResultFalse : kResultTrue; }

void IGraphicsVST3View::RequestHostSize(int width, int height)
{
  mRetryWidth = mRetryHeight = 0;
  if (!mFrame)
    return;
  ViewRect rect(0, 0, width, height);
  // Called before the size is remembered: getSize still reports the host's size.
  ViewRect current;
  const bool smaller = getSize(&current) == kResultTrue && (width < current.getWidth() || height < current.getHeight());
#if defined(_WIN32)
  // Windows hosts shrink a resizable view as asked; none is shown a fixed view for a moment.
  constexpr bool kAskFixedFirst = false;
#else
  constexpr bool kAskFixedFirst = true;
#endif
  if (!kAskFixedFirst || !smaller || mAskingFixed)
  {
    mFrame->resizeView(this, &rect);
    return;
  }
  // Some hosts (Ardour) never shrink a resizable view's window below the size it
  // opened at, but take a fixed view's request as its new minimum: ask as a fixed
  // view, and again as a resizable one on the next tick, once the host has laid its
  // window out with that minimum, if it sized the view back meanwhile.
  mHostWidth = mHostHeight = 0;
  mAskingFixed = true;
  mFrame->resizeView(this, &rect);
  mAskingFixed = false;
  mRetryWidth = width;
  mRetryHeight = height;
}

tresult PLUGIN_API IGraphicsVST3View::checkSizeConstraint(ViewRect* rect)
{
  if (!rect)
    return kInvalidArgument;
  int w = 0, h = 0;
  if (!RectSides(*rect, w, h))
    return kResultFalse;
  const int askedW = w, askedH = h;
  mDelegate.ConstrainEditorResize(w, h);
  if (w == askedW && h == askedH)
    return kResultTrue;
  // The constrained size must still end inside int32 where the rectangle starts.
  const int64_t right = static_cast<int64_t>(rect->left) + w, bottom = static_cast<int64_t>(rect->top) + h;
  if (w < 0 || h < 0 || right > std::numeric_limits<int32>::max() || bottom > std::numeric_limits<int32>::max())
    return kResultFalse;
  rect->right = static_cast<int32>(right);
  rect->bottom = static_cast<int32>(bottom);
  return kResultTrue;
}

tresult PLUGIN_API IGraphicsVST3View::setContentScaleFactor(ScaleFactor factor)
{
  if (!std::isfinite(factor) || factor <= 0.f)
    return kInvalidArgument;
  mContentScale = factor;
  if (mGraphics)
    mGraphics->SetScreenScale(factor);
  return kResultTrue;
}

void IGraphicsVST3View::OnFrameTimer()
{
  if (!mGraphics)
    return;
  if (mRetryWidth > 0 && mRetryHeight > 0)
  {
    ViewRect rect(0, 0, mRetryWidth, mRetryHeight);
    const bool sizedBack = mHostWidth > 0 && (mHostWidth != mRetryWidth || mHostHeight != mRetryHeight);
    mRetryWidth = mRetryHeight = 0; // once only
    if (sizedBack && mFrame)
      mFrame->resizeView(this, &rect);
  }
  // The window may have moved to a display of another DPI; the host's scale wins.
  if (mContentScale <= 0.f)
  {
    const float s = mGraphics->QueryPlatformScale();
    if (s != mGraphics->GetScreenScale())
      mGraphics->SetScreenScale(s);
  }
  mGraphics->OnTick();
}

int IGraphicsVST3View::FrameMilliseconds() const
{
  const int fps = mGraphics ? mGraphics->FPS() : 60;
  return fps == 60 || fps <= 0 ? static_cast<int>(kFrameMilliseconds) : 1000 / fps;
}

} // namespace iplug
