#pragma once
// Stock controls: a text, a parameter's caption and the vector knob.
#include <string>

#include "framework/graphics/IControl.h"

namespace iplug {

// A line of text over an optional background.
class ITextControl : public IControl
{
public:
  // sizeToText: the rectangle takes the size of the text (kept at its top left).
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = IText(),
               const IColor& background = COLOR_TRANSPARENT, bool sizeToText = false);

  void SetStr(const char* str);
  const char* GetStr() const { return mStr.c_str(); }
  // A text wider than the rectangle is drawn cut at a character and ended with "…".
  void SetCutToFit(bool cut) { mCutToFit = cut; }
  void OnInit() override;
  void Draw(IGraphics& g) override;

protected:
  void DrawText(IGraphics& g, const char* str, const IText& text);
  void SizeToText();

  std::string mStr;
  IColor mBackground;
  bool mSizeToText;
  bool mCutToFit = false;
  // The last cut: its text and width, and what was drawn for them.
  std::string mCutSource, mCutResult;
  float mCutWidth = -1.f;
};

// A parameter's display text, a blank and its label; double clicks arrive as clicks.
class ICaptionControl : public ITextControl
{
public:
  ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text = IText(),
                  const IColor& background = COLOR_TRANSPARENT, bool showLabel = true);

  void Draw(IGraphics& g) override;

protected:
  // The text shown for the current value; empty while this control's text entry is open.
  std::string CaptionText() const;

  bool mShowLabel;
};

enum class EDirection
{
  Vertical,
  Horizontal
};

// A round knob: an arc track from the anchor to the value, a handle and a pointer.
// Only the widget square is hit; a drag of half the control's width moves
// 1 / gearing of the travel (ten times finer with Ctrl or Shift).
class IVKnobControl : public IControl
{
public:
  IVKnobControl(const IRECT& bounds, int paramIdx, const char* label = "", const IVStyle& style = IVStyle(),
                bool valueIsEditable = false, bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f,
                float aAnchor = -135.f, EDirection direction = EDirection::Vertical, double gearing = 4.0,
                float trackSize = 2.f);

  void Draw(IGraphics& g) override;
  void OnResize() override;
  bool IsHit(float x, float y) const override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;

  const IRECT& GetWidgetBounds() const { return mWidgetBounds; }
  const IVStyle& GetStyle() const { return mStyle; }
  float GetAngle() const { return mAngle1 + static_cast<float>(GetValue()) * (mAngle2 - mAngle1); }

protected:
  // The arc in the extra colour between the anchor and the value's angle.
  virtual void DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius);
  virtual void DrawHandle(IGraphics& g, float angle, float cx, float cy, float radius);

  std::string mLabel;
  IVStyle mStyle;
  bool mValueIsEditable, mValueInWidget;
  float mAngle1, mAngle2, mAnchorAngle;
  EDirection mDirection;
  double mGearing;
  float mTrackSize;
  IRECT mWidgetBounds, mLabelBounds, mValueBounds;
  bool mPressed = false;
  bool mOverValue = false; // the press began on the editable value text
};

} // namespace iplug
