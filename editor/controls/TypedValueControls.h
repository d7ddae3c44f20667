#pragma once
// Value texts under the knobs that open a text field on a click and take a
// typed number; the commit goes to the host as one begin, value and end.
#include "framework/graphics/IControls.h"

namespace orvessa::controls::typed_value {

// A knob's caption: the parameter's display text and label.
class TypedCaptionControl : public iplug::ICaptionControl
{
public:
  TypedCaptionControl(const iplug::IRECT& bounds, int paramIdx, const iplug::IText& valueText,
                      const iplug::IText& entryText);

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::IMouseMod& mod) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  void Draw(iplug::IGraphics& g) override;

  // The field's style; its foreground is also the caption's hover colour.
  iplug::IText mEntryText;
};

// An EQ band's value in dB ("+1.3"), 44 x 12 px under its knob.
class EqValueControl : public iplug::IControl
{
public:
  EqValueControl(const iplug::IRECT& bounds, int paramIdx, const iplug::IText& valueText,
                 const iplug::IText& entryText);

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::IMouseMod& mod) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  void Draw(iplug::IGraphics& g) override;

  iplug::IText mValueText;
  iplug::IText mEntryText;
};

// Shows one normalised value in a control at once.
struct PushTypedValueToControl
{
  double normalized;
  void operator()(iplug::IControl* control) const;
};

// Parses the text for the parameter's range and, when it holds a number, sends it
// to the host (begin, value, end) and shows it in every control of the parameter.
// False when nothing was sent.
bool CommitTypedValue(iplug::IControl* control, int paramIdx, const char* text);

} // namespace orvessa::controls::typed_value
