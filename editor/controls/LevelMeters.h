#pragma once
// The editor's meters: the level meters IN and OUT (peak, RMS, hold line, target
// band, marker, scale) and the gain-reduction meters (a 12 dB scale filling from
// the top). The idle handler feeds them; they redraw only when their picture changed.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/controls/MeterBallistics.h"
#include "framework/graphics/IControl.h"

namespace orvessa::controls::limiter_panel {

struct OutputMeterConfig
{
  std::string caption = "OUT";
  float rangeDb = 30.f; // the scale runs from 0 dB at the top to -rangeDb at the bottom
  std::vector<int> ticksDb = {0, -12, -24};
  bool showRms = false;
  std::function<float()> markerFunc;                                // a dB value drawn as a dashed line
  std::function<std::optional<std::pair<float, float>>()> bandFunc; // low and high dB, drawn as a bracket
};

struct ReductionMeterConfig
{
  std::string caption;
  float bandLowDb = 0.f; // dB of reduction; the bracket only when low < high
  float bandHighDb = 0.f;
  iplug::IColor bandColor;
};

// A bracket right of the bar between two heights, with a faint fill over the bar;
// nothing when it would be under 1 px high.
void DrawBandBracket(iplug::IGraphics& g, const iplug::IRECT& bar, float topY, float bottomY,
                     const iplug::IColor& color, const iplug::IBlend* blend);

class OutputMeterControl : public iplug::IControl
{
public:
  OutputMeterControl(const iplug::IRECT& bounds, const iplug::IRECT& bar, const iplug::IColor& accent,
                     const iplug::IText& captionText, const iplug::IText& valueText, const iplug::IText& tickText,
                     OutputMeterConfig config);

  // Once per idle tick: the largest absolute sample (linear) and the mean square
  // since the last tick (0 when none). Marks what of its picture changed dirty.
  void UpdateLevels(float peak, float meanSquare);
  void Draw(iplug::IGraphics& g) override;

  MeterBallistics& Ballistics() { return mBallistics; }
  float MeanSquare() const { return mMeanSquare; }

private:
  iplug::IRECT mBar;
  iplug::IColor mAccent;
  iplug::IText mCaptionText, mValueText, mTickText;
  OutputMeterConfig mConfig;
  float mLastMarker = 0.f;
  std::string mShownValue; // the number under the bar as last marked
  float mBandLow = 0.f, mBandHigh = 0.f;
  bool mBandValid = false;
  float mMeanSquare = 0.f;
  int64_t mRmsNs = SteadyNowNs();
  MeterBallistics mBallistics{-60.f, -60.f, 0.f, SteadyNowNs()};
  iplug::IColor mBackground{18, 250, 250, 250};
  iplug::IColor mHoldColor{255, 250, 250, 250};
  iplug::IColor mMarkerColor{255, 255, 157, 46};
};

class ReductionMeterControl : public iplug::IControl
{
public:
  ReductionMeterControl(const iplug::IRECT& bounds, const iplug::IRECT& bar, const iplug::IText& captionText,
                        const iplug::IText& valueText, ReductionMeterConfig config);

  void Draw(iplug::IGraphics& g) override;
  // Once per idle tick: the reduction in dB (floor 0) through the ballistics; marks
  // what of its picture changed dirty.
  void UpdateReduction(float reductionDb, float releaseDbPerSecond);

  iplug::IRECT mBar;
  iplug::IText mCaptionText, mValueText;
  std::string mShownValue;
  std::string mCaption;
  float mBandLowDb, mBandHighDb;
  iplug::IColor mBandColor;
  // Stepped by the idle handler (release 30 dB/s, floor 0).
  MeterBallistics mBallistics{0.f, 0.f, 0.f, SteadyNowNs()};
  iplug::IColor mBackground{18, 250, 250, 250};
  iplug::IColor mFillColor{209, 250, 250, 250};
  iplug::IColor mHoldColor{255, 250, 250, 250};
};

} // namespace orvessa::controls::limiter_panel
