/*
 * Draws two-state switches and a read-only readout from the controls' current values and a few
 * optional callbacks. A press on a switch goes through ToggleParameterValue, which stores the
 * flipped value and reports it; the next Draw reads it back with the same 0.5 threshold. The
 * callbacks are asked during drawing, so a change behind them shows only once something marks the
 * control dirty. Each callback may be empty, and a fallback value then takes its place.
 */
#include "editor/controls/Switches.h"

#include <algorithm>
#include <cstdio>

#include "editor/controls/TypedValue.h"
#include "framework/graphics/IGraphics.h"

using namespace iplug;

namespace orvessa::controls {

void ToggleParameterValue(IControl& control)
{
  // Exactly 0.5 counts as off, as in the Draw methods, so a press there goes to 1.
  control.SetValue(control.GetValue() > 0.5 ? 0.0 : 1.0);
  // The true argument passes the new value on to the parameter; with false only the picture would
  // change.
  control.SetDirty(true);
}

// --- PillToggleControl ---

PillToggleControl::PillToggleControl(const IRECT& bounds, int paramIdx, const char* offText, const char* onText,
                                     const IText& textStyle, float ledScale, const IColor& accent, bool litWhenOff)
    : IControl(bounds, paramIdx), mLedOn(255, accent.R, accent.G, accent.B), mOffText(offText ? offText : ""),
      mOnText(onText ? onText : ""), mTextStyle(textStyle), mLedScale(ledScale), mLitWhenOff(litWhenOff)
{
}

// Asks IsHeld on every press rather than caching it, so the pill answers again as soon as
// mHeldFunc returns false.
void PillToggleControl::OnMouseDown(float, float, const IMouseMod&)
{
  if (!IsHeld())
    ToggleParameterValue(*this);
}

void PillToggleControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  if (!IsHeld())
    IControl::OnMouseDblClick(x, y, mod);
}

void PillToggleControl::Draw(IGraphics& g)
{
  const bool held = IsHeld();
  // A held pill reads as on whatever its parameter says; the stored value is left alone and shows
  // again after the hold.
  const bool on = held || GetValue() > 0.5;
  // The dot and outline follow lit, the text follows on. With mLitWhenOff set, a value of 0 gives
  // on = false and lit = true, so the pill glows while showing mOffText.
  const bool lit = on != mLitWhenOff;
  // The dimming works on a copy: scaling mBlend itself would make the pill fainter with every
  // draw.
  IBlend blend = mBlend;
  if (held)
    blend.mWeight *= 0.55f;
  const float r = mRECT.H() * 0.5f;
  g.FillRoundRect(mFill, mRECT, r, &blend);
  g.DrawRoundRect(lit ? mOutlineOn : mOutlineOff, mRECT, r, &blend, 1.f);
  const float d = 5.f * mLedScale;
  // For a pill 20 px high, r is 10 and the dot starts 6 px in; with mLedScale 1 it is 5 px wide,
  // and the text is laid out from 11 px in to 6 px before the right edge.
  const float dotL = mRECT.L + 0.6f * r;
  g.FillEllipse(lit ? mLedOn : mLedOff, IRECT(dotL, mRECT.MH() - 0.5f * d, dotL + d, mRECT.MH() + 0.5f * d), &blend);
  g.DrawText(mTextStyle, (on ? mOnText : mOffText).c_str(), IRECT(dotL + d, mRECT.T, mRECT.R - 0.6f * r, mRECT.B),
             &blend);
}

// --- LevelMatchControl ---

LevelMatchControl::LevelMatchControl(const IRECT& pillRect, const IRECT& readoutRect, int paramIdx,
                                     std::function<float()> gainFunc)
    : IControl(pillRect.Union(readoutRect), paramIdx), mPillRect(pillRect), mReadoutRect(readoutRect),
      mGainFunc(std::move(gainFunc))
{
  // The bounds are the union of both rectangles so that the readout is repainted with the pill;
  // narrowing the target keeps a click on the number from flipping the switch.
  SetTargetRECT(pillRect);
}

void LevelMatchControl::OnMouseDown(float, float, const IMouseMod&) { ToggleParameterValue(*this); }

void LevelMatchControl::Draw(IGraphics& g)
{
  const bool on = GetValue() > 0.5;
  const float r = mPillRect.H() * 0.5f;
  g.FillRoundRect(mFill, mPillRect, r, &mBlend);
  g.DrawRoundRect(on ? mOnColor : mOffOutline, mPillRect, r, &mBlend, 1.f);
  const float dotL = mPillRect.L + 0.6f * r;
  g.FillEllipse(on ? mOnColor : mOffMarker, IRECT(dotL, mPillRect.MH() - 2.5f, dotL + 5.f, mPillRect.MH() + 2.5f),
                &mBlend);
  IText caption = mCaptionText;
  if (on)
    caption.mFGColor = mOnColor;
  g.DrawText(caption, "LEVEL MATCH", IRECT(dotL + 5.f, mPillRect.T, mPillRect.R - 0.6f * r, mPillRect.B), &mBlend);
  // While off, the readout area stays blank and mGainFunc is not called.
  if (!on)
    return;
  IText value = mValueText;
  value.mFGColor = mOnColor;
  g.DrawText(value, FormatLevelMatchDb(mGainFunc ? mGainFunc() : 0.f).c_str(), mReadoutRect, &mBlend);
}

// --- LinkLockControl ---

namespace limiter_panel {

LinkLockControl::LinkLockControl(const IRECT& bounds, int paramIdx, const IColor& accent)
    : IControl(bounds, paramIdx), mLockedColor(accent)
{
}

void LinkLockControl::OnMouseDown(float, float, const IMouseMod&) { ToggleParameterValue(*this); }

void LinkLockControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // The base call comes first because it sets mMouseIsOver, from which Draw picks the hover
  // colour. SetDirty(false) repaints without touching the parameter.
  IControl::OnMouseOver(x, y, mod);
  SetDirty(false);
}

void LinkLockControl::OnMouseOut()
{
  IControl::OnMouseOut();
  SetDirty(false);
}

void LinkLockControl::Draw(IGraphics& g)
{
  const bool locked = GetValue() > 0.5;
  // Locked wins over hover, so pointing at a closed lock changes nothing.
  const IColor c = locked ? mLockedColor : mMouseIsOver ? mHoverColor : mOpenColor;
  const float cx = mRECT.MW(), cy = mRECT.MH();
  const IRECT body(cx - 6.f, cy - 1.f, cx + 6.f, cy + 8.f);
  if (locked)
    g.FillRoundRect(c, body, 1.5f, &mBlend);
  else
    g.DrawRoundRect(c, body, 1.5f, &mBlend, 1.2f);
  // Opening moves the shackle 3 px up and 4 px right: its arc centre goes from (cx, cy - 4) to (cx
  // + 4, cy - 7). The right leg then stands at cx + 8, outside the body, which ends at cx + 6.
  const float lift = locked ? 0.f : 3.f;
  const float sx = locked ? cx : cx + 4.f;
  g.DrawArc(c, sx, cy - 4.f - lift, 4.f, -90.f, 90.f, &mBlend, 1.6f);
  g.DrawLine(c, sx + 4.f, cy - 4.f - lift, sx + 4.f, cy - 1.f, &mBlend, 1.6f);
  if (!locked)
    return;
  // Only a closed lock has the left leg, which reaches the body's top edge at cy - 1, and the two
  // link lines. These run at the body's mid-height, cy + 3.5, and stop 3 px short of its sides.
  g.DrawLine(c, cx - 4.f, cy - 4.f, cx - 4.f, cy - 1.f, &mBlend, 1.6f);
  const IColor link = mLockedColor.WithAlpha(153);
  g.DrawLine(link, mRECT.L, cy + 3.5f, cx - 9.f, cy + 3.5f, &mBlend, 1.f);
  g.DrawLine(link, cx + 9.f, cy + 3.5f, mRECT.R, cy + 3.5f, &mBlend, 1.f);
}

} // namespace limiter_panel

// --- WidthReadoutControl ---

WidthReadoutControl::WidthReadoutControl(const IRECT& bounds, const IColor& barColor,
                                         std::function<double(int band)> sideLiftFunc,
                                         std::function<int()> channelCountFunc)
    : IControl(bounds), mBarColor(barColor), mSideLiftFunc(std::move(sideLiftFunc)),
      mChannelCountFunc(std::move(channelCountFunc))
{
  SetIgnoreMouse(true);
}

void WidthReadoutControl::Draw(IGraphics& g)
{
  const float L = mRECT.L, T = mRECT.T, R = mRECT.R;
  // Without a count function the track is taken as stereo. Any count below 2, zero included, gets
  // the mono text instead of the bars.
  const int n = mChannelCountFunc ? mChannelCountFunc() : 2;
  if (n < 2)
  {
    g.DrawText(mMonoText, "mono track:", IRECT(L, T + 16.f, R, T + 32.f), &mBlend);
    g.DrawText(mMonoText, "nothing to widen", IRECT(L, T + 32.f, R, T + 48.f), &mBlend);
    return;
  }
  g.DrawText(mHeaderText, "SIDE LIFT", IRECT(L, T + 10.f, R, T + 22.f), &mBlend);
  static constexpr const char* kRows[2] = {"MID", "HIGH"};
  for (int i = 0; i < 2; ++i)
  {
    const float y = T + 28.f + 22.f * static_cast<float>(i);
    g.DrawText(mHeaderText, kRows[i], IRECT(L, y, L + 36.f, y + 12.f), &mBlend);
    g.FillRect(mBarBackground, IRECT(L + 38.f, y + 4.f, L + 62.f, y + 10.f), &mBlend);
    // The rows ask for bands 1 and 2; band 0 has no row. With 0.0 as the first argument of
    // std::max, a NaN becomes 0 just as a negative lift does.
    const double v = std::max(0.0, mSideLiftFunc ? mSideLiftFunc(i + 1) : 0.0);
    // The bar is full at a lift of 8: 3 gives 0.375, or 9 of the 24 px. Only the bar is capped; a
    // lift of 10 still prints "+10.0".
    const float f = std::clamp(static_cast<float>(v * 0.125), 0.f, 1.f);
    if (f > 0.f)
      g.FillRect(mBarColor, IRECT(L + 38.f, y + 4.f, L + 38.f + 24.f * f, y + 10.f), &mBlend);
    char text[17];
    std::snprintf(text, sizeof text, "+%.1f", v);
    g.DrawText(mValueText, text, IRECT(L + 58.f, y - 1.f, L + 88.f, y + 11.f), &mBlend);
  }
  g.DrawText(mFooterText, "set by AMOUNT", IRECT(L, T + 121.7f, L + 88.f, T + 135.7f), &mBlend);
}

} // namespace orvessa::controls
