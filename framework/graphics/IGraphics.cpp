/*
 * Owns the editor's controls, draws them and passes them mouse and key input. Control rectangles
 * are in design pixels; the requested scale, fitted to the screen's work area, and the screen
 * scale turn them into physical ones. A tick polls the controls, gathers the dirty regions and
 * redraws what meets them, with the text entry and popup menu on top. Presses and keys go to an
 * open menu or text entry first, otherwise to a control through DispatchTo. Controls removed
 * during a callback are only marked, and are destroyed once no dispatch, message box or drawing is
 * under way.
 */
#include "framework/graphics/IGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "framework/graphics/IGraphicsPopupMenu.h"
#include "framework/graphics/IGraphicsResources.h"
#include "framework/graphics/IGraphicsTextEntry.h"
#include "framework/graphics/structs/IGraphicsScale.h"
#include "framework/platform/OpenUrl.h"

namespace iplug {

const EmbeddedResource* FindEmbeddedResource(const char* name)
{
  if (!name)
    return nullptr;
  for (const EmbeddedResource* r = EmbeddedResources(); r->name; ++r)
    if (std::strcmp(r->name, name) == 0)
      return r;
  return nullptr;
}

IGraphics::IGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale)
    : mDelegate(dlg), mWidth(w), mHeight(h), mFPS(fps > 0 ? fps : 60),
      mTextEntry(std::make_unique<DrawnTextEntry>(*this)), mPopupMenu(std::make_unique<DrawnPopupMenu>(*this))
{
  mDrawScale = std::isfinite(scale) ? std::clamp(scale, kMinDrawScale, kMaxDrawScale) : 1.f;
  mRequestedScale = mDrawScale;
}

IGraphics::~IGraphics()
{
  mInModal = false;
  mDispatching = nullptr;
  // DoRemoveAllControls destroys only marked controls. It runs while the text entry and popup menu
  // still exist, so ForgetControl can close them and end an open gesture.
  for (auto& c : mControls)
    c->mPendingRemoval = true;
  DoRemoveAllControls();
  if (mDelegate.GetUI() == this)
  {
    mDelegate.ClearOpenEditorScaledSize();
    mDelegate.SetUI(nullptr);
  }
}

// Leaves out both the screen scale and the fit to the work area: 600 design pixels at a requested
// scale of 1.5 are published as 900 on any screen.
void IGraphics::PublishScaledSize()
{
  if (mDelegate.GetUI() == this)
    mDelegate.SetOpenEditorScaledSize(PhysicalSize(mWidth, mRequestedScale, 1.f),
                                      PhysicalSize(mHeight, mRequestedScale, 1.f));
}

// Lowers the scale when the window would exceed the work area: a 1000 x 500 design at scale 1 in
// an area of 800 x 600 gets about 0.8, if kMinDrawScale allows it. That minimum wins over the fit,
// so a window can still exceed a very small area. An unknown area leaves the scale alone.
float IGraphics::FitScale(int designWidth, int designHeight, float scale, float screenScale, int workWidth,
                          int workHeight)
{
  if (workWidth <= 0 || workHeight <= 0 || designWidth <= 0 || designHeight <= 0 || !(screenScale > 0.f) ||
      !std::isfinite(screenScale))
    return scale;
  auto fits = [&](float k) {
    return PhysicalSize(designWidth, k, screenScale) <= workWidth &&
           PhysicalSize(designHeight, k, screenScale) <= workHeight;
  };
  if (fits(scale))
    return scale;
  float k = ScaleToFit(designWidth, designHeight, screenScale, workWidth, workHeight);
  // Single-precision rounding can leave the product half a pixel over: step down until it fits.
  for (int i = 0; i < 64 && k > kMinDrawScale && !fits(k); ++i)
    k = std::nextafter(k, 0.f) - k * 1e-6f;
  return std::clamp(std::min(k, scale), kMinDrawScale, kMaxDrawScale);
}

void IGraphics::SetScreenWorkArea(int width, int height)
{
  mWorkWidth = std::max(width, 0);
  mWorkHeight = std::max(height, 0);
  // Starts from the requested scale, not the current one, so that a larger work area gives back
  // what a smaller one took.
  mDrawScale = FitScale(mWidth, mHeight, mRequestedScale, mScreenScale, mWorkWidth, mWorkHeight);
}

bool IGraphics::GetScreenWorkArea(int& width, int& height) const
{
  if (mWorkWidth <= 0 || mWorkHeight <= 0)
    return false;
  width = mWorkWidth;
  height = mWorkHeight;
  return true;
}

int IGraphics::PhysicalSize(int designSize, float drawScale, float screenScale)
{
  return ScaledSide(designSize, drawScale, screenScale);
}

void IGraphics::Resize(int w, int h, float scale, bool needsPlatformResize)
{
  mDelegate.ConstrainEditorResize(w, h);
  if (!std::isfinite(scale))
    return;
  scale = std::clamp(scale, kMinDrawScale, kMaxDrawScale);
  const float drawn = FitScale(w, h, scale, mScreenScale, mWorkWidth, mWorkHeight);
  // Compared after constraining and fitting, so a request that changes nothing ends here, also
  // when a host answers a resize by asking for the same size.
  if (w == mWidth && h == mHeight && scale == mRequestedScale && drawn == mDrawScale)
    return;
  const bool rescaled = drawn != mDrawScale;
  mWidth = w;
  mHeight = h;
  mRequestedScale = scale;
  mDrawScale = drawn;
  PublishScaledSize();
  const int pw = WindowWidth(), ph = WindowHeight();
  if (needsPlatformResize)
  {
    // The host is asked before the size is remembered: while it answers, the view still
    // reports the size the host has (a host may take a request for that size as done).
    // The host gets what fits the screen; the size asked for is remembered.
    if (mHostResizeFunc)
      mHostResizeFunc(pw, ph);
    mDelegate.SetEditorSize(PhysicalSize(mWidth, mRequestedScale, mScreenScale),
                            PhysicalSize(mHeight, mRequestedScale, mScreenScale));
  }
  // Runs for either value of needsPlatformResize, which decides only whether the host is asked and
  // the editor size stored.
  PlatformResize(pw, ph);
  if (mBackground)
    mBackground->SetTargetAndDrawRECTs(IRECT(0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight)));
  for (auto& c : mControls)
  {
    c->OnResize();
    if (rescaled)
      c->OnRescale();
  }
  SetAllControlsDirty();
}

void IGraphics::SetScreenScale(float scale)
{
  if (!std::isfinite(scale) || scale <= 0.f)
    scale = 1.f;
  if (scale == mScreenScale)
    return;
  // The design size stays the same, so the controls get OnRescale but no OnResize; only the
  // physical window size is new to the host.
  mScreenScale = scale;
  mDrawScale = FitScale(mWidth, mHeight, mRequestedScale, mScreenScale, mWorkWidth, mWorkHeight);
  const int pw = WindowWidth(), ph = WindowHeight();
  if (mHostResizeFunc)
    mHostResizeFunc(pw, ph);
  mDelegate.SetEditorSize(PhysicalSize(mWidth, mRequestedScale, mScreenScale),
                          PhysicalSize(mHeight, mRequestedScale, mScreenScale));
  PlatformResize(pw, ph);
  for (auto& c : mControls)
    c->OnRescale();
  SetAllControlsDirty();
}

bool IGraphics::IsDirty()
{
  bool dirty = mTextEntry->IsDirty() || mPopupMenu->IsDirty();
  // There is no early exit: each control has to be polled, because DirtyRegions relies on
  // mPolledDirty for those whose IsDirty override has a reason of its own.
  for (auto& c : mControls)
    if (!c->mPendingRemoval && c->IsDirty())
    {
      // An override's own reason redraws the whole.
      if (!c->IControl::IsDirty())
        c->mPolledDirty = true;
      dirty = true;
    }
  return dirty;
}

bool IGraphics::OnTick()
{
  if (!IsDirty())
    return false;
  Draw();
  return true;
}

// At a total scale of 1.5, a side from 10 to 21 covers 15 to 31.5 and becomes 14 to 33.
IRECT IGraphics::PixelBounds(const IRECT& r) const
{
  // Anti-aliased edges and the clip's soft edge reach into the pixels around.
  const float s = GetTotalScale();
  return IRECT(std::floor(r.L * s) - 1.f, std::floor(r.T * s) - 1.f, std::ceil(r.R * s) + 1.f,
               std::ceil(r.B * s) + 1.f);
}

// Returns rectangles in physical pixels, clipped to the window. A dirty control adds its present
// rectangle, if visible, and the one it was last drawn in, so that a moved or hidden control
// leaves no image behind.
std::vector<IRECT> IGraphics::DirtyRegions(const IRECT& window) const
{
  std::vector<IRECT> rects;
  auto add = [&](const IRECT& design) {
    const IRECT p = PixelBounds(design).Intersect(window);
    if (!p.Empty())
      rects.push_back(p);
  };
  for (const auto& c : mControls)
  {
    if (c->mPendingRemoval)
      continue;
    if (!(c->mDirty || c->mPolledDirty))
    {
      // Only a part, of a control that is where it was drawn.
      if (!c->mDirtyPart.Empty() && !c->IsHidden() && c->mDrawnRECT == c->GetRECT())
        add(c->mDirtyPart.Intersect(c->GetRECT().GetPadded(0.75f)));
      continue;
    }
    if (!c->IsHidden())
      add(c->GetRECT().GetPadded(0.75f));
    if (!c->mDrawnRECT.Empty())
      add(c->mDrawnRECT.GetPadded(0.75f));
  }
  if (mTextEntry->IsDirty())
    add(mTextEntry->Bounds());
  for (const IRECT& r : mPopupMenu->DirtyRects())
    add(r);
  // Each region is a pass over the controls: rectangles that nearly touch are drawn as one.
  constexpr float kSlack = 2048.f;
  auto area = [](const IRECT& r) { return r.W() * r.H(); };
  for (bool merged = true; merged;)
  {
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i)
      for (size_t j = i + 1; j < rects.size() && !merged; ++j)
      {
        const IRECT u = rects[i].Union(rects[j]);
        // Two 100 x 100 rectangles 100 pixels apart need 30000 as one against 20000 + 2048 and
        // stay apart; 10 pixels apart they need 21000 and merge. After a merge the search starts
        // again, as the larger rectangle may now reach others.
        if (area(u) <= area(rects[i]) + area(rects[j]) + kSlack)
        {
          rects[i] = u;
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
        }
      }
  }
  // Past that many, the two that waste least when drawn as one are, until it is that many.
  constexpr size_t kMaxRegions = 16;
  while (rects.size() > kMaxRegions)
  {
    size_t bi = 0, bj = 1;
    float best = -1.f;
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j)
      {
        const float waste = area(rects[i].Union(rects[j])) - area(rects[i]) - area(rects[j]);
        if (best < 0.f || waste < best)
        {
          best = waste;
          bi = i;
          bj = j;
        }
      }
    rects[bi] = rects[bi].Union(rects[bj]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  return rects;
}

void IGraphics::Draw()
{
  // A Draw reached from within a control's Draw returns at once. mDrawing also makes
  // RemoveAllControls defer, so the loops below keep valid iterators.
  if (mDrawing)
    return;
  mDrawing = true;
  BeginFrame();
  const IRECT window(0.f, 0.f, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight()));
  // A partial redraw needs the rest of the last frame to be still there, so without KeepsFrame()
  // the whole window is one region.
  const bool all = mRedrawAll || !KeepsFrame();
  const std::vector<IRECT> regions = all ? std::vector<IRECT>{window} : DirtyRegions(window);
  for (const IRECT& region : regions)
  {
    BeginRegion(region);
    for (auto& c : mControls)
    {
      if (c->IsHidden() || c->mPendingRemoval)
        continue;
      const IRECT clip = c->GetRECT().GetPadded(0.75f);
      if (!all && !PixelBounds(clip).Intersects(region))
        continue;
      PushClip(clip);
      c->Draw(*this);
      PopClip();
    }
    mTextEntry->Draw();
    mPopupMenu->Draw();
    DrawOverlays();
    EndRegion();
  }
  EndFrame();
  mRedrawAll = false;
  // mDrawnRECT records where each control now stands on the screen, empty if it is hidden, so that
  // the next DirtyRegions can cover the old place when it moves.
  for (auto& c : mControls)
  {
    c->ClearDirty();
    c->mPolledDirty = false;
    c->mDirtyPart = IRECT();
    c->mDrawnRECT = c->IsHidden() || c->mPendingRemoval ? IRECT() : c->GetRECT();
  }
  mTextEntry->FrameDrawn();
  mPopupMenu->FrameDrawn();
  mDrawing = false;
}

// --- controls ---

IControl* IGraphics::AttachPanelBackground(const IColor& color)
{
  // The background is kept at index 0, so it is drawn first and the erase below can take the old
  // one from the front. An old one already marked for removal stays listed for
  // DoRemoveAllControls.
  auto* bg = new IPanelControl(IRECT(0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight)), color);
  bg->SetIgnoreMouse(true);
  bg->mGraphics = this;
  mRedrawAll = true;
  if (mBackground && !mBackground->mPendingRemoval)
  {
    ForgetControl(mBackground);
    mControls.erase(mControls.begin());
  }
  mControls.insert(mControls.begin(), std::unique_ptr<IControl>(bg));
  mBackground = bg;
  bg->OnInit();
  bg->OnResize();
  bg->OnRescale();
  return bg;
}

// Takes ownership of the control. mGraphics is set and the control listed before OnInit, so that
// OnInit can measure text or look up siblings. Later controls are drawn over earlier ones and hit
// first.
IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group)
{
  if (!control)
    return nullptr;
  control->mGraphics = this;
  control->mTag = tag;
  control->mGroup = group ? group : "";
  mControls.emplace_back(control);
  control->OnInit();
  control->OnResize();
  control->OnRescale();
  control->SetDirty(false);
  return control;
}

IControl* IGraphics::GetControl(int idx) const
{
  return idx >= 0 && idx < NControls() ? mControls[static_cast<size_t>(idx)].get() : nullptr;
}

// With a duplicate tag the first in the list is returned. Marked controls are not found, so a
// rebuilt editor can use its tags again at once.
IControl* IGraphics::GetControlWithTag(int tag) const
{
  if (tag == kNoTag)
    return nullptr;
  for (auto& c : mControls)
    if (c->mTag == tag && !c->mPendingRemoval)
      return c.get();
  return nullptr;
}

void IGraphics::ForControlWithParam(int paramIdx, const IControlFunction& func)
{
  for (auto& c : mControls)
    if (c->GetParamIdx() == paramIdx && paramIdx != kNoParameter && !c->mPendingRemoval)
      func(c.get());
}

void IGraphics::ForControlInGroup(const char* group, const IControlFunction& func)
{
  if (!group || !*group)
    return;
  for (auto& c : mControls)
    if (c->mGroup == group && !c->mPendingRemoval)
      func(c.get());
}

void IGraphics::ForAllControls(const IControlFunction& func)
{
  for (auto& c : mControls)
    if (!c->mPendingRemoval)
      func(c.get());
}

void IGraphics::SetAllControlsDirty()
{
  mRedrawAll = true;
  for (auto& c : mControls)
    c->SetDirty(false);
}

void IGraphics::SetControlValueFromDelegate(int paramIdx, double normalized)
{
  ForControlWithParam(paramIdx, [normalized](IControl* c) { c->SetValueFromDelegate(normalized); });
}

void IGraphics::UpdatePeerControls(IControl* caller, double normalized)
{
  const int paramIdx = caller->GetParamIdx();
  ForControlWithParam(paramIdx, [caller, normalized](IControl* c) {
    if (c != caller)
    {
      // SetDirty(false) has the peers redrawn without each of them reporting the value in turn.
      c->SetValue(normalized);
      c->SetDirty(false);
    }
  });
}

// Marking comes first, so hit tests, lookups and drawing skip these controls even while their
// destruction waits. Controls attached after this call are unmarked and survive the later
// DoRemoveAllControls.
void IGraphics::RemoveAllControls()
{
  mRedrawAll = true; // what they drew goes, and a rebuilt editor draws anew
  for (auto& c : mControls)
    c->mPendingRemoval = true;
  if (mInModal || mDispatching || mDrawing)
  {
    mRemoveAllPending = true;
    return;
  }
  DoRemoveAllControls();
}

void IGraphics::DoRemoveAllControls()
{
  mRemoveAllPending = false;
  for (auto& c : mControls)
    if (c->mPendingRemoval)
      ForgetControl(c.get());
  if (mBackground && mBackground->mPendingRemoval)
    mBackground = nullptr;
  // Take them out first: a destructor must not find its siblings half destroyed.
  // (A plain split in order: std::stable_partition's buffer is deprecated in newer libraries.)
  std::vector<std::unique_ptr<IControl>> kept, removed;
  kept.reserve(mControls.size());
  for (auto& c : mControls)
    (c->mPendingRemoval ? removed : kept).push_back(std::move(c));
  mControls.swap(kept);
  removed.clear();
}

// A new member that points to a control must be cleared here too, or it would dangle once the
// control is destroyed. Losing the capture also ends the gesture, so the host gets the End that
// matches its Begin.
void IGraphics::ForgetControl(IControl* control)
{
  if (mTextEntry->GetControl() == control)
    mTextEntry->Close(false);
  if (mPopupMenu->GetControl() == control)
    mPopupMenu->Forget();
  if (mCapture == control)
  {
    mCapture = nullptr;
    EndGesture();
  }
  if (mMouseOver == control)
    mMouseOver = nullptr;
  if (mCursorOwner == control)
  {
    mCursorOwner = nullptr;
    mCursor = mCursorBeforeOwner;
    PlatformSetCursor(mCursor);
  }
}

void IGraphics::EndGesture()
{
  if (mGestureParam == kNoParameter)
    return;
  const int param = mGestureParam;
  // Cleared before the call, so that re-entry through the delegate cannot send a second End.
  mGestureParam = kNoParameter;
  mDelegate.EndInformHostOfParamChangeFromUI(param);
}

// The control gets no OnMouseUp here, unlike in OnMouseCaptureLost.
void IGraphics::ReleaseMouseCapture()
{
  mCapture = nullptr;
  EndGesture();
}

// --- resources and drawing helpers ---

ISVG IGraphics::LoadSVG(const char* resourceName, const char* units, float dpi) const
{
  const EmbeddedResource* r = FindEmbeddedResource(resourceName);
  if (!r)
    return ISVG();
  return ParseSVG(reinterpret_cast<const char*>(r->data), r->size, units, dpi);
}

// A missing resource is registered too, with found set to false, and an ID already in use is
// pointed at the new resource.
bool IGraphics::LoadFont(const char* fontID, const char* resourceName)
{
  if (!fontID || !*fontID)
    return false;
  const bool found = FindEmbeddedResource(resourceName) != nullptr;
  for (auto& f : mFonts)
    if (f.id == fontID)
    {
      f.resource = resourceName ? resourceName : "";
      f.found = found;
      return found;
    }
  mFonts.push_back({fontID, resourceName ? resourceName : "", found});
  return found;
}

void IGraphics::DrawRadialLine(const IColor& color, float cx, float cy, float angle, float rMin, float rMax,
                               const IBlend* blend, float thickness)
{
  // Angle 0 points up and angles grow clockwise, as y runs downwards: 0 gives the direction (0,
  // -1) and 90 gives (1, 0).
  const float rad = (angle - 90.f) * std::numbers::pi_v<float> / 180.f;
  const float c = std::cos(rad), s = std::sin(rad);
  DrawLine(color, cx + rMin * c, cy + rMin * s, cx + rMax * c, cy + rMax * s, blend, thickness);
}

ECursor IGraphics::SetMouseCursor(ECursor cursor)
{
  const ECursor previous = mCursor;
  if (mDispatching)
  {
    // A cursor set within a callback belongs to that control, and ForgetControl puts the earlier
    // one back if the control goes. If one control changes arrow to hand and another then hand to
    // text, the second is the owner, but arrow is still what gets restored.
    if (!mCursorOwner)
    {
      mCursorOwner = mDispatching;
      mCursorBeforeOwner = previous;
    }
    else if (mCursorOwner != mDispatching)
      mCursorOwner = mDispatching; // keeps the cursor from before the first owner
    if (mCursorOwner == mDispatching && cursor == mCursorBeforeOwner)
      mCursorOwner = nullptr; // put back by its owner
  }
  mCursor = cursor;
  PlatformSetCursor(cursor);
  return previous;
}

EMsgBoxResult IGraphics::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                        IMsgBoxCompletionHandlerFunc completion)
{
  EMsgBoxResult result = kNoResult;
  // A box asked for while another is open is not shown, but its completion still runs, with
  // kNoResult.
  if (!mInModal)
  {
    // OnMouseUp returns early while mInModal is set, so a drag left running would keep its gesture
    // open.
    if (mCapture)
      ReleaseMouseCapture();
    mInModal = true;
    result = mMessageBoxHandler ? mMessageBoxHandler(text ? text : "", caption ? caption : "", type)
                                : PlatformMessageBox(text ? text : "", caption ? caption : "", type);
    mInModal = false;
  }
  if (completion)
    completion(result);
  if (mRemoveAllPending && !mDispatching && !mInModal)
    DoRemoveAllControls();
  return result;
}

bool IGraphics::OpenURL(const char* url) { return platform::OpenURL(url); }

// --- input ---

int IGraphics::FindHitControl(float x, float y, bool forMouseOver) const
{
  // Goes from the last control to the first, so the topmost one wins.
  for (int i = NControls() - 1; i >= 0; --i)
  {
    const IControl* c = mControls[static_cast<size_t>(i)].get();
    if (c->IsHidden() || c->GetIgnoreMouse() || c->mPendingRemoval || (forMouseOver && c == mBackground))
      continue;
    if (c->IsHit(x, y))
      return i;
  }
  return -1;
}

// Calls may nest, so the previous control is restored and a pending removal waits for the
// outermost call. After that one returns, the control may have been destroyed, so callers must not
// touch it again.
void IGraphics::DispatchTo(IControl* control, const std::function<void()>& call)
{
  IControl* previous = mDispatching;
  mDispatching = control;
  call();
  mDispatching = previous;
  if (!mDispatching && mRemoveAllPending && !mInModal && !mDrawing)
    DoRemoveAllControls();
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod, double timeSeconds)
{
  if (mInModal)
    return;
  if (mPopupMenu->IsOpen())
  {
    mPopupMenu->MouseDown(x, y);
    mLastPressTime = kUnknownTime;
    return;
  }
  const float s = GetTotalScale();
  // Any finite time counts: a platform clock may run negative or past 2^31 ms.
  const bool dbl = std::isfinite(timeSeconds) && std::isfinite(mLastPressTime) && timeSeconds >= mLastPressTime &&
                   timeSeconds - mLastPressTime <= kDoubleClickSeconds && mLastPressRight == mod.R &&
                   std::fabs(x - mLastPressX) * s <= kDoubleClickPixels &&
                   std::fabs(y - mLastPressY) * s <= kDoubleClickPixels;
  // A third press starts a new pair.
  mLastPressTime = dbl ? kUnknownTime : timeSeconds;
  mLastPressX = x;
  mLastPressY = y;
  mLastPressRight = mod.R;
  if (mTextEntry->IsOpen())
  {
    // The field keeps the press inside it; one outside ends it and goes no further.
    // A double click selects the whole text, so the second press of the double
    // click that opened the field keeps it selected for the first key to replace.
    if (dbl && !mod.R && mTextEntry->Contains(x, y))
      mTextEntry->SelectAll();
    else if (mTextEntry->Contains(x, y))
      mTextEntry->Click(x, y, mod.S);
    else
    {
      mTextEntry->Close(mTextEntry->CommitsOnClickOrFocusLoss());
      mLastPressTime = kUnknownTime;
    }
    return;
  }
  mLastX = x * s;
  mLastY = y * s;

  if (mCapture) // a second button while dragging
    return;
  const int idx = FindHitControl(x, y, false);
  if (idx < 0)
    return;
  IControl* c = mControls[static_cast<size_t>(idx)].get();
  const int param = c->GetParamIdx();
  // Comes before capture and gesture, so a right press on a parameter leaves no drag open while
  // the host shows its menu.
  if (mod.R && param != kNoParameter && mDelegate.GetParam(param))
  {
    mDelegate.PopupHostContextMenuForParam(mPlugView, param, x * s, y * s);
    return;
  }
  if (dbl && !c->GetMouseDblAsSingleClick())
  {
    DispatchTo(c, [&] { c->OnMouseDblClick(x, y, mod); });
    return;
  }
  mCapture = c;
  // Begin goes out before OnMouseDown, so a value the control sets on the press already lies
  // within the gesture. Release, loss of capture or removal of the control ends it.
  if (param != kNoParameter && mDelegate.GetParam(param) && c->GetGestureOnPress())
  {
    mGestureParam = param;
    mDelegate.BeginInformHostOfParamChangeFromUI(param);
  }
  DispatchTo(c, [&] { c->OnMouseDown(x, y, mod); });
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  if (mInModal)
    return;
  if (mPopupMenu->IsOpen())
  {
    mPopupMenu->MouseUp(x, y);
    return;
  }
  // The gesture ends after the callback, so a last value set in OnMouseUp, as the knob does, still
  // belongs to it.
  if (IControl* c = mCapture)
  {
    mCapture = nullptr;
    DispatchTo(c, [&] { c->OnMouseUp(x, y, mod); });
    EndGesture();
  }
  IMouseMod released = mod;
  released.L = released.R = false;
  UpdateMouseOver(x, y, released);
}

void IGraphics::OnMouseMove(float x, float y, const IMouseMod& mod)
{
  if (mInModal)
    return;
  const float s = GetTotalScale();
  if (IControl* c = mCapture)
  {
    // Deltas from the last physical position, in design pixels at the current
    // scale, so a drag that rescales the editor does not jump.
    const float dX = (x * s - mLastX) / s, dY = (y * s - mLastY) / s;
    if (dX != 0.f || dY != 0.f)
    {
      mLastX = x * s;
      mLastY = y * s;
      DispatchTo(c, [&] { c->OnMouseDrag(x, y, dX, dY, mod); });
    }
    return;
  }
  mLastX = x * s;
  mLastY = y * s;
  if (mPopupMenu->IsOpen())
  {
    mPopupMenu->MouseMove(x, y);
    return;
  }
  if (mod.L || mod.R)
    return;
  UpdateMouseOver(x, y, mod);
}

// The old control gets OnMouseOut before the new one gets OnMouseOver, and mMouseOver is null in
// between. A control that stays under the pointer gets OnMouseOver again on each call.
void IGraphics::UpdateMouseOver(float x, float y, const IMouseMod& mod)
{
  if (!mEnableMouseOver)
    return;
  const int idx = FindHitControl(x, y, true);
  IControl* c = idx >= 0 ? mControls[static_cast<size_t>(idx)].get() : nullptr;
  if (mMouseOver && mMouseOver != c)
  {
    IControl* old = mMouseOver;
    mMouseOver = nullptr;
    DispatchTo(old, [&] { old->OnMouseOut(); });
  }
  if (c && !c->mPendingRemoval)
  {
    mMouseOver = c;
    DispatchTo(c, [&] { c->OnMouseOver(x, y, mod); });
  }
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float notches)
{
  // The notch that closes the text entry drops the edit and is not passed on to a control.
  if (mTextEntry->IsOpen())
  {
    mTextEntry->Close(false);
    return;
  }
  if (mPopupMenu->IsOpen() && !mInModal)
  {
    mPopupMenu->Wheel(x, y, notches);
    return;
  }
  // A drag may have a gesture open, and a wheel handler such as the knob's would begin a second
  // one inside it.
  if (mInModal || mCapture)
    return;
  const int idx = FindHitControl(x, y, false);
  if (idx < 0)
    return;
  IControl* c = mControls[static_cast<size_t>(idx)].get();
  DispatchTo(c, [&] { c->OnMouseWheel(x, y, mod, notches); });
}

void IGraphics::OnMouseOut()
{
  if (mInModal || mCapture)
    return;
  mMouseOver = nullptr;
  // Goes by index because a callback can attach controls or, through DispatchTo, have them
  // destroyed, which would invalidate iterators. All unmarked controls are told, not only the one
  // last under the pointer.
  for (size_t i = 0; i < mControls.size(); ++i)
  {
    IControl* c = mControls[i].get();
    if (!c->mPendingRemoval)
      DispatchTo(c, [&] { c->OnMouseOut(); });
  }
}

bool IGraphics::OnKeyDown(float x, float y, const IKeyPress& key)
{
  if (mInModal)
    return PlatformModalKey(key);
  if (mPopupMenu->IsOpen())
    return mPopupMenu->Key(key);
  if (mTextEntry->IsOpen())
    return mTextEntry->Key(key);
  IControl* target = mCapture;
  if (!target)
  {
    const int idx = FindHitControl(x, y, false);
    target = idx >= 0 ? mControls[static_cast<size_t>(idx)].get() : nullptr;
  }
  bool handled = false;
  if (target)
    DispatchTo(target, [&] { handled = target->OnKeyDown(x, y, key); });
  return handled;
}

bool IGraphics::OnKeyUp(float x, float y, const IKeyPress& key)
{
  // Swallows releases in the same states in which OnKeyDown keeps keys from the controls.
  return mInModal || mTextEntry->IsOpen() || mPopupMenu->IsOpen();
}

void IGraphics::OnFocusLost()
{
  if (mInModal)
    return;
  if (mPopupMenu->IsOpen())
    mPopupMenu->Close(-1, -1);
  if (mTextEntry->IsOpen())
    mTextEntry->Close(mTextEntry->CommitsOnClickOrFocusLoss());
  OnMouseCaptureLost();
}

void IGraphics::OnMouseCaptureLost()
{
  if (mInModal)
    return;
  // Stands in for the release that will not come: the control gets OnMouseUp at the last known
  // position, turned back into design pixels, and then the gesture ends.
  if (IControl* c = mCapture)
  {
    const float s = GetTotalScale();
    const float x = mLastX / s, y = mLastY / s;
    mCapture = nullptr;
    DispatchTo(c, [&] { c->OnMouseUp(x, y, IMouseMod()); });
    EndGesture();
  }
}

// --- text entry and popup menu ---

IControl* IGraphics::GetControlInTextEntry() const { return mTextEntry->GetControl(); }

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx,
                                ETextEntryCommit commit)
{
  // A request that cannot be met is dropped without a report, so callers must not assume that an
  // entry is open afterwards.
  if (mTextEntry->IsOpen() || mPopupMenu->IsOpen() || mInModal || control.mPendingRemoval)
    return;
  mTextEntry->Open(control, text, bounds, str, valIdx, commit);
}

void IGraphics::CreatePopupMenu(IControl& control, const IPopupMenu& menu, const IRECT& anchor, int valIdx)
{
  if (mPopupMenu->IsOpen() || mTextEntry->IsOpen() || mInModal || control.mPendingRemoval ||
      control.mGraphics != this || menu.NItems() == 0)
    return;
  mPopupMenu->Open(control, menu, anchor, valIdx);
}

bool IGraphics::IsPopupMenuOpen() const { return mPopupMenu->IsOpen(); }

float IGraphics::MeasureTextAdvance(const IText& text, const char* str) const
{
  IRECT r;
  return MeasureText(text, str, r);
}

} // namespace iplug
