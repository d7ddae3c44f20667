#pragma once
// ISVGControl: draws an SVG image scaled to its rectangle.
#include "framework/graphics/IControl.h"
#include "framework/graphics/ISVG.h"

namespace iplug {

class ISVGControl : public IControl
{
public:
  ISVGControl(const IRECT& bounds, const ISVG& svg) : IControl(bounds), mSVG(svg) {}
  void Draw(IGraphics& g) override;
  const ISVG& GetSVG() const { return mSVG; }

private:
  ISVG mSVG;
};

} // namespace iplug
