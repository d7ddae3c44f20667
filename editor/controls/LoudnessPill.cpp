/*
 * Shows one loudness reading as a number and a mode label, centred together in a rounded box. The
 * control stores neither reading nor mode: the mouse handlers only call the callbacks and mark it
 * dirty, and the next Draw asks mReadingFunc for the result.
 */
#include "editor/controls/LoudnessPill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/graphics/IGraphics.h"

using namespace iplug;

namespace {
// Moves the smaller mode text down so that the two baselines come close.
constexpr float kBaselineShiftPerPixel = 0.341796875f;
constexpr float kGap = 4.f;
} // namespace

LoudnessPillControl::LoudnessPillControl(const IRECT& bounds, const IText& valueText, const IText& modeText,
                                         ReadingFunc readingFunc, std::function<void()> clickFunc,
                                         std::function<void()> resetFunc)
    : IControl(bounds), mValueText(valueText), mModeText(modeText), mReadingFunc(std::move(readingFunc)),
      mClickFunc(std::move(clickFunc)), mResetFunc(std::move(resetFunc))
{
}

void LoudnessPillControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  if (mod.L && mClickFunc)
    mClickFunc();
  SetDirty(false);
}

void LoudnessPillControl::OnMouseDblClick(float, float, const IMouseMod& mod)
{
  if (!mod.L)
    return;
  // The first press already toggled: toggling back keeps the mode.
  if (mClickFunc)
    mClickFunc();
  // Runs after the toggle back, so the reset happens with the original mode in effect.
  if (mResetFunc)
    mResetFunc();
  SetDirty(false);
}

void LoudnessPillControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  IControl::OnMouseOver(x, y, mod);
  GetUI()->SetMouseCursor(ECursor::HAND);
}

void LoudnessPillControl::OnMouseOut()
{
  IControl::OnMouseOut();
  GetUI()->SetMouseCursor(ECursor::ARROW);
}

void LoudnessPillControl::Draw(IGraphics& g)
{
  const float radius = mRECT.H() / 2.f;
  g.FillRoundRect(mFill, mRECT, radius, &mBlend);
  g.DrawRoundRect(mOutline, mRECT, radius, &mBlend, 1.f);

  // Without a reading function, -71 falls below the -70 limit of FormatLoudness and shows as
  // "-inf".
  const std::pair<double, bool> reading = mReadingFunc ? mReadingFunc() : std::make_pair(-71.0, false);
  const std::string number = FormatLoudness(reading.first);
  const char* mode = reading.second ? "LUFS I" : "LUFS S";
  IRECT box = mRECT;
  const float w1 = g.MeasureText(mValueText, number.c_str(), box);
  box = mRECT;
  const float w2 = g.MeasureText(mModeText, mode, box);
  // Centres number, gap and mode as one group: in a pill from 0 to 100 with widths 30 and 36, the
  // number starts at 15 and the mode at 49.
  const float x0 = mRECT.MW() - (w1 + kGap + w2) / 2.f;
  const float cy = mRECT.MH();
  // Sizes 14 and 10 give a shift of about 1.37 px; equal sizes give none.
  const float s = (mValueText.mSize - mModeText.mSize) * kBaselineShiftPerPixel;
  g.DrawText(mValueText, number.c_str(), IRECT(x0, cy - 8.f, x0 + w1, cy + 8.f), &mBlend);
  const float mx = x0 + w1 + kGap;
  g.DrawText(mModeText, mode, IRECT(mx, cy + s - 8.f, mx + w2, cy + s + 8.f), &mBlend);
}

std::string FormatLoudness(double lufs)
{
  if (std::isnan(lufs) || lufs < -70.0)
    return "-inf"; // ASCII, unlike the minus of the numbers
  char buf[16];
  if (lufs < -0.05)
  {
    std::snprintf(buf, sizeof buf, "%.1f", -lufs);
    return std::string("\u2212") + buf;
  }
  // Values from -0.05 up land here, and the max turns -0.03 into "0.0" instead of "-0.0".
  std::snprintf(buf, sizeof buf, "%.1f", std::max(lufs, 0.0));
  return buf;
}
