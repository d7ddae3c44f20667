/*
 * Keeps a control's value in step with its parameter. Values from the plug-in enter through
 * SetValueFromDelegate and only request a redraw; user changes pass through SetDirty(true), which
 * also informs the host, the peer controls and the action.
 */
#include "framework/graphics/IControl.h"

#include <algorithm>

#include "framework/IPlugEditorDelegate.h"
#include "framework/graphics/IGraphics.h"

namespace iplug {

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : mRECT(bounds), mTargetRECT(bounds), mParamIdx(paramIdx), mActionFunc(std::move(action))
{
}

IEditorDelegate* IControl::GetDelegate() const { return mGraphics ? &mGraphics->GetDelegate() : nullptr; }

const IParam* IControl::GetParam() const
{
  IEditorDelegate* dlg = GetDelegate();
  return dlg && mParamIdx >= 0 ? dlg->GetParam(mParamIdx) : nullptr;
}

void IControl::SetValueFromDelegate(double normalized)
{
  // While the user drags this control, an incoming value would pull it away from the mouse.
  if (mGraphics && mGraphics->GetCapturedControl() == this)
    return;
  if (mValue != normalized)
  {
    mValue = normalized;
    // Passing false keeps the value from being sent back to where it came from.
    SetDirty(false);
  }
}

void IControl::SetValueToDefault()
{
  const IParam* param = GetParam();
  if (!param)
    return;
  // Cannot be null here: GetParam returns a parameter only when there is a delegate.
  IEditorDelegate* dlg = GetDelegate();
  dlg->BeginInformHostOfParamChangeFromUI(mParamIdx);
  mValue = param->GetDefault(true);
  SetDirty(true);
  dlg->EndInformHostOfParamChangeFromUI(mParamIdx);
}

void IControl::SetDirty(bool triggerAction)
{
  mDirty = true;
  if (!triggerAction)
    return;
  // Clamped before it is passed on, so 1.2 reaches host, peers and action as 1.0.
  mValue = std::clamp(mValue, 0.0, 1.0);
  if (mParamIdx >= 0 && mGraphics)
  {
    mGraphics->GetDelegate().SendParameterValueFromUI(mParamIdx, mValue);
    mGraphics->UpdatePeerControls(this, mValue);
  }
  if (mActionFunc)
    mActionFunc(this);
}

void IControl::Hide(bool hide)
{
  mHide = hide;
  mDirty = true;
}

void IControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) { SetValueToDefault(); }

void IControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (!mMouseIsOver)
  {
    mMouseIsOver = true;
    SetDirty(false);
  }
}

void IControl::OnMouseOut()
{
  if (mMouseIsOver)
  {
    mMouseIsOver = false;
    SetDirty(false);
  }
}

void IPanelControl::Draw(IGraphics& g)
{
  g.FillRect(mColor, mRECT, &mBlend);
  if (mDrawFrame)
    g.DrawRect(COLOR_BLACK, mRECT, &mBlend);
}

} // namespace iplug
