#pragma once
// The open drawn menu's state, private to IGraphics (IGraphics.cpp and
// IGraphicsPopupMenu.cpp).
#include <memory>
#include <vector>

#include "framework/graphics/IGraphics.h"

namespace iplug {

// One open level: the menu or a submenu, placed on screen.
struct IGraphics::PopupLevel
{
  IPopupMenu* menu = nullptr; // owned by Popup::copy
  IRECT bounds;
  IRECT viewport;                   // where the items show; inside bounds, between the scroll strips
  std::vector<float> tops, heights; // each item's row, tops from the first row's
  float contentHeight = 0.f;
  float scroll = 0.f;
  bool scrolls = false;
  int hover = -1;
  float width = 0.f;

  IRECT ItemRect(int i) const
  {
    const float t = viewport.T + tops[static_cast<size_t>(i)] - scroll;
    return IRECT(bounds.L, t, bounds.R, t + heights[static_cast<size_t>(i)]);
  }
  int ItemAt(float x, float y) const;
  void ScrollBy(float dy);
  void ScrollToShow(int item);
  float MaxScroll() const { return contentHeight > viewport.H() ? contentHeight - viewport.H() : 0.f; }
};

struct IGraphics::Popup
{
  IControl* control = nullptr;
  int valIdx = 0;
  IPopupMenu copy; // the menu as it was handed over; the caller's may change or go
  std::vector<PopupLevel> levels;
  bool pressInside = false;
  bool dirty = true;
};

} // namespace iplug
