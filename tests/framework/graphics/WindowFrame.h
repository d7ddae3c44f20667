#pragma once
// The window tests' editor: the window's own parts without the plug-in's sections
// (the background panel and the corner scaling control, with mouse-over tracking).
#include "editor/controls/CornerScaleControl.h"
#include "framework/graphics/IGraphics.h"

namespace test {

inline void LayoutWindowFrame(iplug::IGraphics* graphics)
{
  if (!graphics)
    return;
  graphics->SetLayoutOnResize(false);
  graphics->AttachPanelBackground(iplug::IColor(255, 10, 10, 10));
  graphics->EnableMouseOver(true);
  graphics->AttachControl(new CornerScaleControl(CornerScaleControl::kLayoutBounds));
}

} // namespace test
