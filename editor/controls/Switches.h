#pragma once
// The editor's switches and the side-lift readout: rounded pills with an
// indicator dot, the Level Match switch with its gain readout, the padlock of
// Limiter Link, and the read-only WIDTH readout.
#include <functional>
#include <string>

#include "framework/graphics/IControl.h"

namespace orvessa::controls {

class PillToggleControl : public iplug::IControl
{
public:
  PillToggleControl(const iplug::IRECT& bounds, int paramIdx, const char* offText, const char* onText,
                    const iplug::IText& textStyle, float ledScale, const iplug::IColor& accent, bool litWhenOff);

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  // A held pill keeps its parameter: a double click does not restore the default either.
  void OnMouseDblClick(float x, float y, const iplug::IMouseMod& mod) override;
  void Draw(iplug::IGraphics& g) override;

  iplug::IColor mFill{255, 20, 20, 20};
  iplug::IColor mOutlineOff{56, 250, 250, 250};
  iplug::IColor mOutlineOn{107, 250, 250, 250};
  iplug::IColor mLedOn;
  iplug::IColor mLedOff{56, 250, 250, 250};
  std::string mOffText, mOnText;
  iplug::IText mTextStyle;
  float mLedScale;
  bool mLitWhenOff;
  // While it returns true the pill is drawn lit at 0.55 of its blend and ignores clicks.
  std::function<bool()> mHeldFunc;

private:
  bool IsHeld() const { return mHeldFunc && mHeldFunc(); }
};

class LevelMatchControl : public iplug::IControl
{
public:
  // Bounds: the pill and the readout; only the pill takes the mouse.
  LevelMatchControl(const iplug::IRECT& pillRect, const iplug::IRECT& readoutRect, int paramIdx,
                    std::function<float()> gainFunc);

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void Draw(iplug::IGraphics& g) override;

  iplug::IColor mFill{255, 20, 20, 20};
  iplug::IColor mOffOutline{56, 250, 250, 250};
  iplug::IColor mOffMarker{56, 250, 250, 250};
  iplug::IRECT mPillRect;
  iplug::IRECT mReadoutRect;
  iplug::IText mCaptionText{11.5f, iplug::IColor(255, 250, 250, 250), "Roboto-Regular"};
  iplug::IText mValueText{12.f, iplug::IColor(255, 250, 250, 250), "Roboto-Regular", iplug::EAlign::Far};
  iplug::IColor mOnColor{255, 255, 157, 46};
  // The gain to show in dB; empty shows "0.0 dB".
  std::function<float()> mGainFunc;
};

// The on/off switches without a dot of their own: the value flips on a press.
void ToggleParameterValue(iplug::IControl& control);

namespace limiter_panel {

class LinkLockControl : public iplug::IControl
{
public:
  LinkLockControl(const iplug::IRECT& bounds, int paramIdx, const iplug::IColor& accent);

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(iplug::IGraphics& g) override;

  iplug::IColor mLockedColor;
  iplug::IColor mOpenColor{107, 250, 250, 250};
  iplug::IColor mHoverColor{190, 250, 250, 250};
};

} // namespace limiter_panel

class WidthReadoutControl : public iplug::IControl
{
public:
  WidthReadoutControl(const iplug::IRECT& bounds, const iplug::IColor& barColor,
                      std::function<double(int band)> sideLiftFunc, std::function<int()> channelCountFunc);

  void Draw(iplug::IGraphics& g) override;

  iplug::IText mHeaderText{12.f, iplug::IColor(133, 250, 250, 250), "Roboto-Regular", iplug::EAlign::Near};
  iplug::IText mValueText{12.f, iplug::IColor(255, 250, 250, 250), "Roboto-Regular", iplug::EAlign::Far};
  iplug::IText mFooterText{12.5f, iplug::IColor(133, 250, 250, 250), "Roboto-Regular"};
  iplug::IText mMonoText{11.f, iplug::IColor(133, 250, 250, 250), "Roboto-Regular", iplug::EAlign::Near};
  iplug::IColor mBarColor;
  std::function<double(int band)> mSideLiftFunc;
  std::function<int()> mChannelCountFunc;
  // The channel count the idle handler saw last; 0 in a new control, so its first tick redraws.
  int mLastChannelCount = 0;
  iplug::IColor mBarBackground{18, 250, 250, 250};
};

} // namespace orvessa::controls
