#pragma once
// The drawn popup menu of IGraphics::CreatePopupMenu, private to IGraphics: its open
// levels, placement and scrolling, hover, choosing and drawing.
#include <memory>
#include <vector>

#include "framework/graphics/IGraphics.h"

namespace iplug {

class DrawnPopupMenu
{
public:
  explicit DrawnPopupMenu(IGraphics& graphics) : mGraphics(graphics) {}

  bool IsOpen() const { return mPopup != nullptr; }
  // The control the open menu answers, or null.
  IControl* GetControl() const { return mPopup ? mPopup->control : nullptr; }
  // Shows a copy of the menu; the caller has checked that one may open.
  void Open(IControl& control, const IPopupMenu& menu, const IRECT& anchor, int valIdx);
  // Closes with no call (the control is going).
  void Forget();
  // Closes, then the control gets the level's menu holding the item, or null when level < 0.
  void Close(int level, int item);

  void MouseDown(float x, float y);
  void MouseUp(float x, float y);
  void MouseMove(float x, float y);
  void Wheel(float x, float y, float notches);
  bool Key(const IKeyPress& key);

  bool IsDirty() const { return mPopup && mPopup->dirty; }
  // What the next frame must draw again: the open levels and where they were drawn last.
  std::vector<IRECT> DirtyRects() const;
  void Draw();
  // After a frame: nothing is dirty, and the levels are where they were drawn.
  void FrameDrawn();

private:
  friend struct IGraphicsTestAccess;

  // One open level: the menu or a submenu, placed on screen.
  struct PopupLevel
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

  struct Popup
  {
    IControl* control = nullptr;
    int valIdx = 0;
    IPopupMenu copy; // the menu as it was handed over; the caller's may change or go
    std::vector<PopupLevel> levels;
    bool pressInside = false;
    bool dirty = true;
  };

  void OpenPopupLevel(IPopupMenu& menu, float x, float y, const IRECT* beside);
  int NPopupMenuLevels() const { return mPopup ? static_cast<int>(mPopup->levels.size()) : 0; }
  int PopupLevelAt(float x, float y) const;

  IGraphics& mGraphics;
  std::unique_ptr<Popup> mPopup;
  std::vector<IRECT> mPopupDrawn; // where the menu's levels were drawn last
};

} // namespace iplug
