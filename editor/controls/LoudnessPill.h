#pragma once
// The output loudness in LUFS with its mode ("LUFS S" short-term, "LUFS I"
// integrated): a click switches the mode, a double click restarts the integrated
// measurement. The reading comes fresh from the plug-in at every draw.
#include <functional>
#include <string>
#include <utility>

#include "framework/graphics/IControl.h"

class LoudnessPillControl : public iplug::IControl
{
public:
  // The loudness in LUFS and whether the integrated mode is on.
  using ReadingFunc = std::function<std::pair<double, bool>()>;

  LoudnessPillControl(const iplug::IRECT& bounds, const iplug::IText& valueText, const iplug::IText& modeText,
                      ReadingFunc readingFunc, std::function<void()> clickFunc, std::function<void()> resetFunc);

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  // Left button only: a right double click must not throw the integrated value away.
  void OnMouseDblClick(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(iplug::IGraphics& g) override;

  iplug::IText mValueText;
  iplug::IText mModeText;
  ReadingFunc mReadingFunc;
  std::function<void()> mClickFunc;
  std::function<void()> mResetFunc;
  iplug::IColor mFill{255, 10, 10, 10};
  iplug::IColor mOutline{41, 250, 250, 250};
};

// The readout's number: "-inf" below -70 LUFS, U+2212 before negative values.
std::string FormatLoudness(double lufs);
