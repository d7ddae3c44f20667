#pragma once
// The small triangle in the lower right corner: dragging it scales the editor
// between 0.75x and 2x, a double click returns to 1x.
#include "editor/size/DesignSize.h"
#include "framework/graphics/IControl.h"

class CornerScaleControl : public iplug::IControl
{
public:
  // Where the layout attaches it, 2 px in from the window's lower right corner (design pixels).
  static constexpr iplug::IRECT kLayoutBounds{866.f, 368.f, 878.f, 380.f};

  explicit CornerScaleControl(const iplug::IRECT& bounds);

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(iplug::IGraphics& g) override;

private:
  float mBaseWidth = static_cast<float>(kEditorDesignWidth);
  float mMinScale = 0.75f;
  float mMaxScale = 2.f;
  iplug::IColor mColor{36, 250, 250, 250};
  iplug::IColor mHoverColor{90, 250, 250, 250};
  float mDragStartWidth = 0.f; // window width in whole pixels when the drag began
  float mDragAccum = 0.f;      // window pixels dragged since the mouse went down
  bool mCursorSet = false;
  int mSavedCursor = 0;
};
