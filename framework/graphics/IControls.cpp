/*
 * Draws a text, a parameter caption and a knob, and turns mouse, wheel and typed input into
 * normalized values. The caption shares the text control's drawing but composes its string from
 * the parameter at each draw. The knob computes its label, value and widget rectangles in
 * OnResize; drawing, hit tests and presses all read them, so OnResize has to run first.
 * IGraphics::AttachControl sees to that, calling OnInit and OnResize once the control has its
 * IGraphics.
 */
#include "framework/graphics/IControls.h"

#include <algorithm>
#include <cmath>

#include "framework/IPlugEditorDelegate.h"
#include "framework/graphics/IGraphics.h"

namespace iplug {

// --- ITextControl ---

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& background,
                           bool sizeToText)
    : IControl(bounds), mStr(str ? str : ""), mBackground(background), mSizeToText(sizeToText)
{
  mText = text;
}

// Without an IGraphics there is nothing to measure with, so a string set before attaching is sized
// later, by OnInit.
void ITextControl::SizeToText()
{
  IGraphics* g = GetUI();
  if (!mSizeToText || !g)
    return;
  IRECT r = mRECT;
  g->MeasureText(mText, mStr.c_str(), r);
  SetTargetAndDrawRECTs(IRECT(mRECT.L, mRECT.T, mRECT.L + r.W(), mRECT.T + r.H()));
}

void ITextControl::OnInit() { SizeToText(); }

void ITextControl::SetStr(const char* str)
{
  // Null counts as empty. An equal string returns early, so setting the same text again costs no
  // measurement and no redraw.
  const std::string s = str ? str : "";
  if (s == mStr)
    return;
  mStr = s;
  SizeToText();
  SetDirty(false);
}

void ITextControl::DrawText(IGraphics& g, const char* str, const IText& text)
{
  if (mBackground.A > 0)
    g.FillRect(mBackground, mRECT, &mBlend);
  if (str && *str)
    g.DrawText(text, str, mRECT, &mBlend);
}

void ITextControl::Draw(IGraphics& g)
{
  if (!mCutToFit)
  {
    DrawText(g, mStr.c_str(), mText);
    return;
  }
  const float width = mRECT.W();
  // ElideToWidth measures through the callback, so its result is reused until the text or the
  // width changes. mCutWidth starts at -1, so the first draw makes the cut even for an empty
  // string.
  if (mStr != mCutSource || width != mCutWidth)
  {
    mCutSource = mStr;
    mCutWidth = width;
    mCutResult = ElideToWidth(mStr, width, [&](const std::string& s) {
      IRECT r;
      return g.MeasureText(mText, s.c_str(), r);
    });
  }
  DrawText(g, mCutResult.c_str(), mText);
}

// --- ICaptionControl ---

ICaptionControl::ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text, const IColor& background,
                                 bool showLabel)
    : ITextControl(bounds, "", text, background), mShowLabel(showLabel)
{
  mParamIdx = paramIdx;
  mDblAsSingleClick = true;
}

std::string ICaptionControl::CaptionText() const
{
  const IParam* p = GetParam();
  if (!p || (GetUI() && GetUI()->GetControlInTextEntry() == this))
    return "";
  WDL_String display;
  p->GetDisplay(GetValue(), true, display);
  std::string s = display.Str();
  if (mShowLabel && *p->GetLabel())
    s += std::string(" ") + p->GetLabel();
  return s;
}

void ICaptionControl::Draw(IGraphics& g) { DrawText(g, CaptionText().c_str(), mText); }

// --- IVKnobControl ---

IVKnobControl::IVKnobControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                             bool valueIsEditable, bool valueInWidget, float a1, float a2, float aAnchor,
                             EDirection direction, double gearing, float trackSize)
    : IControl(bounds, paramIdx), mLabel(label ? label : ""), mStyle(style), mValueIsEditable(valueIsEditable),
      mValueInWidget(valueInWidget), mAngle1(a1), mAngle2(a2), mAnchorAngle(aAnchor), mDirection(direction),
      mGearing(gearing > 0.0 ? gearing : 4.0), mTrackSize(trackSize)
{
}

// Takes the label strip from the top, then the value strip from the bottom, and centres the widget
// square in the rest. A 100 x 120 rectangle with both texts at size 14 and widgetFrac 1 loses 16
// twice and gets an 88 x 88 widget. A value inside the widget takes no strip. Draw skips the
// rectangles left empty.
void IVKnobControl::OnResize()
{
  IRECT area = mRECT;
  mLabelBounds = mValueBounds = IRECT();
  if (mStyle.showLabel && !mLabel.empty())
  {
    mLabelBounds = IRECT(area.L, area.T, area.R, area.T + mStyle.labelText.mSize + 2.f);
    area.T = mLabelBounds.B;
  }
  if (mStyle.showValue && !mValueInWidget)
  {
    mValueBounds = IRECT(area.L, area.B - mStyle.valueText.mSize - 2.f, area.R, area.B);
    area.B = mValueBounds.T;
  }
  if (mStyle.showValue && mValueInWidget)
    mValueBounds = area.GetCentredInside(area.W(), mStyle.valueText.mSize + 2.f);
  const float side = std::max(0.f, std::min(area.W(), area.H()) * mStyle.widgetFrac);
  mWidgetBounds = area.GetCentredInside(side, side);
  SetDirty(false);
}

bool IVKnobControl::IsHit(float x, float y) const
{
  return mWidgetBounds.Contains(x, y) || (mValueIsEditable && mValueBounds.Contains(x, y));
}

void IVKnobControl::DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius)
{
  // The anchor may lie between the end angles, so the two are put in ascending order: anchor 0
  // with the value at -60 draws from -60 to 0.
  if (mTrackSize > 0.f)
    g.DrawArc(mStyle.GetColor(kX1), cx, cy, radius, std::min(mAnchorAngle, angle), std::max(mAnchorAngle, angle),
              &mBlend, mTrackSize);
}

void IVKnobControl::DrawHandle(IGraphics& g, float angle, float cx, float cy, float radius)
{
  const float r = radius - 4.f;
  if (r <= 0.f)
    return;
  const IRECT handle(cx - r, cy - r, cx + r, cy + r);
  if (mStyle.drawShadows && !mPressed)
    g.FillEllipse(mStyle.GetColor(kSH), handle.GetTranslated(mStyle.shadowOffset, mStyle.shadowOffset), &mBlend);
  g.FillEllipse(mStyle.GetColor(mPressed ? kPR : kFG), handle, &mBlend);
  if (mMouseIsOver)
    g.FillEllipse(mStyle.GetColor(kHL), handle, &mBlend);
  if (mStyle.drawFrame)
    g.DrawArc(mStyle.GetColor(kFR), cx, cy, r, 0.f, 360.f, &mBlend, mStyle.frameThickness);
  g.DrawRadialLine(mStyle.GetColor(kFR), cx, cy, angle, 0.1f * r, r, &mBlend, 2.5f);
}

void IVKnobControl::Draw(IGraphics& g)
{
  if (mStyle.GetColor(kBG).A > 0)
    g.FillRect(mStyle.GetColor(kBG), mRECT, &mBlend);
  if (!mLabelBounds.Empty())
    g.DrawText(mStyle.labelText, mLabel.c_str(), mLabelBounds, &mBlend);
  const float angle = GetAngle();
  const float cx = mWidgetBounds.MW(), cy = mWidgetBounds.MH(), radius = 0.5f * mWidgetBounds.W();
  DrawIndicatorTrack(g, angle, cx, cy, radius);
  DrawHandle(g, angle, cx, cy, radius);
  // Comes after the handle because the value may lie inside the widget, and is left out while this
  // knob's text entry occupies the same rectangle.
  if (!mValueBounds.Empty() && GetUI()->GetControlInTextEntry() != this)
    if (const IParam* p = GetParam())
    {
      WDL_String display;
      p->GetDisplay(GetValue(), true, display);
      g.DrawText(mStyle.valueText, display.Get(), mValueBounds, &mBlend);
    }
}

void IVKnobControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Where the value text and the widget square overlap, the press turns the knob.
  mOverValue = mValueIsEditable && mValueBounds.Contains(x, y) && !mWidgetBounds.Contains(x, y);
  if (mOverValue)
  {
    if (const IParam* p = GetParam())
    {
      WDL_String display;
      p->GetDisplay(GetValue(), true, display);
      GetUI()->CreateTextEntry(*this, mStyle.valueText, mValueBounds, display.Get(), 0);
    }
    // mPressed stays false on this path, so the drag and release that follow change nothing.
    return;
  }
  mPressed = true;
  SetDirty(false);
}

void IVKnobControl::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  if (!mPressed)
    return;
  mPressed = false;
  SetDirty(true); // the value once more at the end of the gesture
}

void IVKnobControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  if (!mPressed)
    return;
  const double gearing = (mod.C || mod.S) ? mGearing * 10.0 : mGearing;
  const double span = 0.5 * static_cast<double>(mRECT.W()); // a W x W/2 drag area
  if (span <= 0.0)
    return;
  // Screen y grows downwards, hence -dY. With a width of 80 and gearing 4, 16 pixels up add 16 /
  // 40 / 4 = 0.1, or 0.01 with Ctrl or Shift.
  const double d = mDirection == EDirection::Vertical ? -dY : dX;
  mValue = std::clamp(mValue + d / span / gearing, 0.0, 1.0);
  SetDirty(true);
}

void IVKnobControl::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  IEditorDelegate* dlg = GetDelegate();
  if (!dlg || !GetParam())
    return;
  const double step = (mod.C || mod.S) ? 0.001 : 0.01;
  // The wheel comes without a press, so IGraphics has opened no gesture for it; the change is
  // bracketed here.
  dlg->BeginInformHostOfParamChangeFromUI(mParamIdx);
  mValue = std::clamp(mValue + step * d, 0.0, 1.0);
  SetDirty(true);
  dlg->EndInformHostOfParamChangeFromUI(mParamIdx);
}

void IVKnobControl::OnTextEntryCompletion(const char* str, int valIdx)
{
  const IParam* p = GetParam();
  IEditorDelegate* dlg = GetDelegate();
  double v = 0.0;
  // Text that StringToValue rejects leaves the value as it was. An accepted one is in the
  // parameter's own units and is normalized before it goes into mValue.
  if (!p || !dlg || !p->StringToValue(str, v))
    return;
  dlg->BeginInformHostOfParamChangeFromUI(mParamIdx);
  mValue = p->ToNormalized(v);
  SetDirty(true);
  dlg->EndInformHostOfParamChangeFromUI(mParamIdx);
}

} // namespace iplug
