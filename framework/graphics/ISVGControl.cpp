/*
 * Draws the stored image into the control's rectangle with its blend.
 */
#include "framework/graphics/ISVGControl.h"

#include "framework/graphics/IGraphics.h"

namespace iplug {

void ISVGControl::Draw(IGraphics& g) { g.DrawSVG(mSVG, mRECT, &mBlend); }

} // namespace iplug
