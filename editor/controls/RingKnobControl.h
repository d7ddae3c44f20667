#pragma once
// The editor's knob: the vector knob over a full background ring, its value arc
// growing from the anchor angle (-135 at the left end, 0 at the top for the EQ).
#include "framework/graphics/IControls.h"

namespace orvessa::controls {

class RingKnobControl : public iplug::IVKnobControl
{
public:
  RingKnobControl(const iplug::IRECT& bounds, int paramIdx, const iplug::IVStyle& style, float anchorAngle,
                  const iplug::IColor& ringColor);

  iplug::IColor mRingColor;

protected:
  void DrawIndicatorTrack(iplug::IGraphics& g, float angle, float cx, float cy, float radius) override;
};

} // namespace orvessa::controls
