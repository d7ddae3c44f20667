/*
 * Steps and paints vertical level and reduction bars. An update call feeds the new level through
 * MeterBallistics and marks the bar region and, separately, the number below it dirty when they
 * changed. Draw then paints from the stored state, asking just the marker function afresh. The
 * dirty rectangles from BarPart and ValuePart have to enclose what Draw puts there, or remains of
 * old lines stay on screen.
 */
#include "editor/controls/LevelMeters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/graphics/IGraphics.h"

using namespace iplug;

namespace orvessa::controls::limiter_panel {

namespace {

constexpr float kFloorDb = -60.f;
constexpr float kLevelReleaseDbPerSecond = 20.f;
constexpr float kRmsSeconds = 0.3f;
constexpr const char* kMinus = "\xE2\x88\x92";

// Amplitude to dB: 0.5 gives about -6.02. NaN fails the comparison and reads as the floor. Results
// can lie below kFloorDb (1e-5 gives -100), so UpdateLevels clamps the peak itself.
float Db(float x) { return x > 1e-6f ? 20.f * std::log10(x) : kFloorDb; }

// What of a meter changes as its levels move: the bar with what is drawn on and
// beside it (hold line, marker, bracket), and the number under it.
IRECT BarPart(const IRECT& bar, float left, float right)
{
  // The side margins come from the caller: 4 px left for the marker's overhang, 2 px for the
  // reduction hold line, 8 px right for the bracket. The 2 px above and below keep a hold line at
  // either end of the scale inside.
  return IRECT(bar.L - left, bar.T - 2.f, bar.R + right, bar.B + 2.f);
}
IRECT ValuePart(const IRECT& bar, float halfWidth)
{
  // Encloses the value text of DrawCaptionAndValue with 2 px to spare, provided both get the same
  // halfWidth (22 for levels, 20 for reduction).
  const float cx = bar.MW();
  return IRECT(cx - halfWidth - 2.f, bar.B + 15.f, cx + halfWidth + 2.f, bar.B + 31.f);
}

std::string OutputPeakText(float peak)
{
  char text[32];
  // A peak of -0.03 would round to a zero with a minus sign; the last branch lifts it to 0 and
  // prints "0.0".
  if (peak <= -59.5f)
    std::snprintf(text, sizeof text, "-inf");
  else if (peak < -0.05f)
    std::snprintf(text, sizeof text, "%s%.1f", kMinus, static_cast<double>(-peak));
  else
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(std::max(peak, 0.f)));
  return text;
}

std::string ReductionPeakText(float peak)
{
  char text[32];
  // Reduction is a positive number shown with a minus; below 0.05 it would round to a signed zero.
  if (peak < 0.05f)
    std::snprintf(text, sizeof text, "0.0");
  else
    std::snprintf(text, sizeof text, "%s%.1f", kMinus, static_cast<double>(peak));
  return text;
}

void DrawCaptionAndValue(IGraphics& g, const IRECT& bar, float halfWidth, const IText& captionText,
                         const IText& valueText, const std::string& caption, const char* value, const IBlend* blend)
{
  const float cx = bar.MW();
  g.DrawText(captionText, caption.c_str(), IRECT(cx - 20.f, bar.B + 4.f, cx + 20.f, bar.B + 16.f), blend);
  g.DrawText(valueText, value, IRECT(cx - halfWidth, bar.B + 17.f, cx + halfWidth, bar.B + 29.f), blend);
}

} // namespace

void DrawBandBracket(IGraphics& g, const IRECT& bar, float topY, float bottomY, const IColor& color,
                     const IBlend* blend)
{
  // topY is the smaller pixel coordinate. A band wholly off the scale has both ends clamped to the
  // same edge, so its height is 0 and nothing is drawn.
  if (bottomY - topY < 1.f)
    return;
  g.FillRect(color.WithAlpha(61), IRECT(bar.L, topY, bar.R, bottomY), blend);
  const IColor solid = color.WithAlpha(255);
  g.FillRect(solid, IRECT(bar.R + 3.f, topY, bar.R + 8.f, topY + 2.f), blend);
  g.FillRect(solid, IRECT(bar.R + 3.f, bottomY - 2.f, bar.R + 8.f, bottomY), blend);
  g.FillRect(solid, IRECT(bar.R + 6.f, topY, bar.R + 8.f, bottomY), blend);
}

// --- OutputMeterControl ---

OutputMeterControl::OutputMeterControl(const IRECT& bounds, const IRECT& bar, const IColor& accent,
                                       const IText& captionText, const IText& valueText, const IText& tickText,
                                       OutputMeterConfig config)
    : IControl(bounds), mBar(bar), mAccent(accent), mCaptionText(captionText), mValueText(valueText),
      mTickText(tickText), mConfig(std::move(config))
{
  SetIgnoreMouse(true);
}

void OutputMeterControl::UpdateLevels(float peak, float meanSquare)
{
  // The smoother needs its own timestamp because AdvanceSeconds overwrites the one it is given. It
  // advances even when the mean square is skipped, so the next smoothing step covers one tick, not
  // the gap.
  const float dt = AdvanceSeconds(mRmsNs);
  bool moved = MeterBallistics::Step(mBallistics, std::max(Db(peak), kFloorDb), kLevelReleaseDbPerSecond, kFloorDb);
  // A mean square that is not a finite power (finite squares can sum to inf) is
  // skipped: once in the smoother it would stay NaN.
  if (mConfig.showRms && std::isfinite(meanSquare) && meanSquare >= 0.f)
  {
    const float old = std::isfinite(mMeanSquare) ? mMeanSquare : meanSquare;
    // One-pole smoothing that stays correct for uneven ticks: a 0.3 s step covers about 63 % of
    // the distance to the new value, a 1/60 s step about 5 %.
    const float a = std::exp(-dt / kRmsSeconds);
    const float next = old + (1.f - a) * (meanSquare - old);
    if (!moved)
      moved = !std::isfinite(mMeanSquare) || std::fabs(Db(std::sqrt(next)) - Db(std::sqrt(old))) > 0.01f;
    mMeanSquare = next;
  }
  const float marker = mConfig.markerFunc ? mConfig.markerFunc() : 0.f;
  const std::optional<std::pair<float, float>> band = mConfig.bandFunc ? mConfig.bandFunc() : std::nullopt;
  // Two absent bands count as equal; a band that appears, vanishes or shifts at either end forces
  // a repaint.
  const bool bandSame = band ? (mBandValid && band->first == mBandLow && band->second == mBandHigh) : !mBandValid;
  if (!moved && marker == mLastMarker && bandSame)
    return;
  mLastMarker = marker;
  mBandValid = band.has_value();
  if (band)
  {
    mBandLow = band->first;
    mBandHigh = band->second;
  }
  // The caption and the scale stay as they are.
  SetDirtyRect(BarPart(mBar, 4.f, 8.f));
  // Compares the printed text, so a move from -6.02 to -6.04 dB repaints the bar but leaves the
  // number alone.
  if (std::string text = OutputPeakText(mBallistics.peakDb); text != mShownValue)
  {
    mShownValue = std::move(text);
    SetDirtyRect(ValuePart(mBar, 22.f));
  }
}

void OutputMeterControl::Draw(IGraphics& g)
{
  const float L = mBar.L, T = mBar.T, R = mBar.R, B = mBar.B, r = mConfig.rangeDb;
  // Maps dB to a height, clamped to the bar: with a range of 30, -12 dB lies 40 % of the way down.
  auto y = [&](float d) { return T + (B - T) * std::clamp(-d / r, 0.f, 1.f); };
  g.FillRect(mBackground, mBar, &mBlend);
  if (mBandValid)
    DrawBandBracket(g, mBar, y(mBandHigh), y(mBandLow), mAccent, &mBlend);
  // With RMS on, the peak fill is faint so that the stronger RMS fill drawn over it stands out.
  if (mBallistics.valueDb > -r)
    g.FillRect(mAccent.WithAlpha(mConfig.showRms ? 81 : 229), IRECT(L, y(mBallistics.valueDb), R, B), &mBlend);
  if (mConfig.showRms)
  {
    const float d = Db(std::sqrt(mMeanSquare));
    if (d > -r)
      g.FillRect(mAccent.WithAlpha(229), IRECT(L, y(d), R, B), &mBlend);
  }
  if (mBallistics.peakDb > -r)
  {
    const float py = y(mBallistics.peakDb);
    g.FillRect(mHoldColor, IRECT(L, py - 0.5f, R, py + 0.5f), &mBlend);
  }
  if (mConfig.markerFunc)
  {
    const float my = y(mConfig.markerFunc());
    // Dashes of 2 px with 2 px gaps; the last is cut at R + 4 to stay within the dirty rectangle.
    for (float x = L - 4.f; x < R + 4.f; x += 4.f)
      g.DrawLine(mMarkerColor, x, my, std::min(x + 2.f, R + 4.f), my, &mBlend, 1.f);
  }
  char text[32];
  for (int t : mConfig.ticksDb)
  {
    // The sign is printed separately and -t turns -12 into 12, so ticks must not be positive.
    if (t == 0)
      std::snprintf(text, sizeof text, "0");
    else
      std::snprintf(text, sizeof text, "%s%d", kMinus, -t);
    const float ty = y(static_cast<float>(t));
    g.DrawText(mTickText, text, IRECT(L - 30.f, ty - 6.f, L - 6.f, ty + 6.f), &mBlend);
  }
  DrawCaptionAndValue(g, mBar, 22.f, mCaptionText, mValueText, mConfig.caption,
                      OutputPeakText(mBallistics.peakDb).c_str(), &mBlend);
}

// --- ReductionMeterControl ---

ReductionMeterControl::ReductionMeterControl(const IRECT& bounds, const IRECT& bar, const IText& captionText,
                                             const IText& valueText, ReductionMeterConfig config)
    : IControl(bounds), mBar(bar), mCaptionText(captionText), mValueText(valueText),
      mCaption(std::move(config.caption)), mBandLowDb(config.bandLowDb), mBandHighDb(config.bandHighDb),
      mBandColor(config.bandColor)
{
  SetIgnoreMouse(true);
}

void ReductionMeterControl::Draw(IGraphics& g)
{
  const float L = mBar.L, T = mBar.T, R = mBar.R, B = mBar.B;
  auto y = [&](float d) { return T + (B - T) * std::clamp(d / 12.f, 0.f, 1.f); };
  g.FillRect(mBackground, mBar, &mBlend);
  // This scale grows downwards, so the smaller reduction is the bracket's upper edge, the reverse
  // of the level meter.
  if (mBandHighDb > mBandLowDb)
    DrawBandBracket(g, mBar, y(mBandLowDb), y(mBandHighDb), mBandColor, &mBlend);
  const float f = std::clamp(mBallistics.valueDb / 12.f, 0.f, 1.f);
  if (f > 0.f)
    g.FillRect(mFillColor, IRECT(L, T, R, T + (B - T) * f), &mBlend);
  const float p = std::clamp(mBallistics.peakDb / 12.f, 0.f, 1.f);
  // Hides the hold line below about 0.024 dB, where it would sit on the bar's top edge with no
  // reduction to show.
  if (p > 0.002f)
  {
    const float hy = T + (B - T) * p;
    g.FillRect(mHoldColor, IRECT(L - 2.f, hy - 1.f, R + 2.f, hy + 1.f), &mBlend);
  }
  DrawCaptionAndValue(g, mBar, 20.f, mCaptionText, mValueText, mCaption, ReductionPeakText(mBallistics.peakDb).c_str(),
                      &mBlend);
}

void ReductionMeterControl::UpdateReduction(float reductionDb, float releaseDbPerSecond)
{
  if (!MeterBallistics::Step(mBallistics, reductionDb, releaseDbPerSecond, 0.f))
    return;
  SetDirtyRect(BarPart(mBar, 2.f, 8.f));
  if (std::string text = ReductionPeakText(mBallistics.peakDb); text != mShownValue)
  {
    mShownValue = std::move(text);
    SetDirtyRect(ValuePart(mBar, 20.f));
  }
}

} // namespace orvessa::controls::limiter_panel
