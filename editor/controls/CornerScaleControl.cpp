/*
 * Turns mouse drags on a corner triangle into a new draw scale for the whole editor. Pressing
 * records the window width, and each drag step adds to a running distance from which the scale is
 * computed afresh. The design size stays the same throughout; only the scale changes.
 */
#include "editor/controls/CornerScaleControl.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/IGraphics.h"

using namespace iplug;

CornerScaleControl::CornerScaleControl(const IRECT& bounds) : IControl(bounds) {}

void CornerScaleControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  IGraphics* g = GetUI();
  mDragAccum = 0.f;
  mDragStartWidth = std::floor(static_cast<float>(g->Width()) * g->GetDrawScale());
}

void CornerScaleControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  IGraphics* g = GetUI();
  // Drag distances arrive in design units, so the draw scale converts them to window pixels.
  // Starting at 880, a drag of 440 pixels gives 1320 / 880 = 1.5.
  mDragAccum += std::max(dX, dY) * g->GetDrawScale();
  float scale = (mDragStartWidth + mDragAccum) / mBaseWidth;
  if (scale < mMinScale)
    scale = mMinScale;
  else if (scale > mMaxScale)
    scale = mMaxScale;
  if (scale != g->GetDrawScale())
    g->Resize(g->Width(), g->Height(), scale, true);
}

void CornerScaleControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  IGraphics* g = GetUI();
  g->Resize(g->Width(), g->Height(), 1.f, true);
}

void CornerScaleControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // Hovering repeats this call; without the flag the second one would save the resize cursor as
  // the one to restore.
  if (!mCursorSet)
  {
    mSavedCursor = static_cast<int>(GetUI()->SetMouseCursor(ECursor::SIZENWSE));
    mCursorSet = true;
  }
  IControl::OnMouseOver(x, y, mod);
}

void CornerScaleControl::OnMouseOut()
{
  if (mCursorSet)
  {
    GetUI()->SetMouseCursor(static_cast<ECursor>(mSavedCursor));
    mCursorSet = false;
  }
  IControl::OnMouseOut();
}

void CornerScaleControl::Draw(IGraphics& g)
{
  g.FillTriangle(GetMouseIsOver() ? mHoverColor : mColor, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B);
}
