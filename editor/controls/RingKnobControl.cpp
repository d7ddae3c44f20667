/*
 * Draws a knob whose value arc lies over a full-sweep ring: the indicator hook paints the ring,
 * then hands the same centre and radius to the base class.
 */
#include "editor/controls/RingKnobControl.h"

#include "framework/graphics/IGraphics.h"

namespace orvessa::controls {

RingKnobControl::RingKnobControl(const iplug::IRECT& bounds, int paramIdx, const iplug::IVStyle& style,
                                 float anchorAngle, const iplug::IColor& ringColor)
    : IVKnobControl(bounds, paramIdx, "", style, false, false, -135.f, 135.f, anchorAngle, iplug::EDirection::Vertical,
                    4.0, 2.f),
      mRingColor(ringColor)
{
}

void RingKnobControl::DrawIndicatorTrack(iplug::IGraphics& g, float angle, float cx, float cy, float radius)
{
  // Spans mAngle1 to mAngle2 whatever the value; painted after the base call, it would cover the
  // value arc.
  if (mTrackSize > 0.f)
    g.DrawArc(mRingColor, cx, cy, radius, mAngle1, mAngle2, &mBlend, mTrackSize);
  IVKnobControl::DrawIndicatorTrack(g, angle, cx, cy, radius);
}

} // namespace orvessa::controls
