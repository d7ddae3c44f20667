#pragma once
// IControl: a rectangle of the editor that draws itself and takes mouse input,
// optionally bound to one parameter. Controls belong to their IGraphics.
#include <functional>
#include <string>

#include "framework/graphics/structs/IGraphicsStructs.h"

namespace iplug {

class IGraphics;
class IEditorDelegate;
class IParam;
class IPopupMenu;
class IControl;

constexpr int kNoParameter = -1;
constexpr int kNoTag = -1;

using IActionFunction = std::function<void(IControl*)>;
using IControlFunction = std::function<void(IControl*)>;

class IControl
{
public:
  explicit IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction action = nullptr);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // Geometry: the drawing rectangle and the (usually equal) mouse target.
  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& bounds)
  {
    mRECT = bounds;
    SetDirty(false);
  }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& bounds) { mTargetRECT = bounds; }
  void SetTargetAndDrawRECTs(const IRECT& bounds)
  {
    mRECT = mTargetRECT = bounds;
    SetDirty(false);
  }

  int GetTag() const { return mTag; }
  const std::string& GetGroup() const { return mGroup; }

  // Parameter binding; the value is the parameter's normalised value (0..1).
  int GetParamIdx() const { return mParamIdx; }
  const IParam* GetParam() const;
  double GetValue() const { return mValue; }
  void SetValue(double value) { mValue = value; }
  // A value pushed from the plug-in; ignored while this control holds the mouse.
  virtual void SetValueFromDelegate(double normalized);
  // Back to the parameter's default, sent to the host (inside a gesture).
  virtual void SetValueToDefault();

  // Marks the control for redraw; with triggerAction the value is clamped, sent to
  // the host, shown by the other controls of the same parameter and the action runs.
  virtual void SetDirty(bool triggerAction = true);
  // Polled at every display tick, hidden or not; true asks for a redraw (of the
  // part asked for with SetDirtyRect, else of the whole).
  virtual bool IsDirty() { return mDirty || !mDirtyPart.Empty(); }
  void ClearDirty() { mDirty = false; }
  // Asks for a redraw of only this part of the rectangle (design pixels), added to
  // any part asked for before the next frame: for a control of which a small part
  // changes often (a meter's bar). The part is drawn as a frame drawn whole draws it,
  // with every control reaching into it. SetDirty asks for the whole, and so does an
  // IsDirty override's true while no part is pending (with one pending, it cannot be
  // told from the part's: such a control calls SetDirty).
  void SetDirtyRect(const IRECT& part) { mDirtyPart = mDirtyPart.Union(part); }
  const IRECT& GetDirtyRect() const { return mDirtyPart; }

  virtual void Hide(bool hide);
  bool IsHidden() const { return mHide; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetBlend(const IBlend& blend)
  {
    mBlend = blend;
    SetDirty(false);
  }
  const IBlend& GetBlend() const { return mBlend; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  // Double clicks arrive as a second press instead of OnMouseDblClick.
  void SetMouseDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  // A press on the control opens a host gesture on its parameter (ended at the
  // release); off for a control whose press changes no value, such as one that
  // opens a text field: a host in touch mode would record an empty touch.
  void SetGestureOnPress(bool gesture) { mGestureOnPress = gesture; }
  bool GetGestureOnPress() const { return mGestureOnPress; }
  void SetActionFunction(IActionFunction action) { mActionFunc = std::move(action); }

  virtual void SetText(const IText& text)
  {
    mText = text;
    SetDirty(false);
  }
  const IText& GetText() const { return mText; }

  // Lifecycle: attached (OnInit), rectangle or scale changed.
  virtual void OnInit() {}
  virtual void OnResize() {}
  virtual void OnRescale() {}

  // Mouse and keyboard; coordinates and deltas in design pixels.
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod) {}
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod) {}
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {}
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {}
  // The base versions keep the hover flag and mark the control dirty when it changes.
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  // A key while the pointer is over the control (or it holds the mouse); true when used.
  virtual bool OnKeyDown(float x, float y, const IKeyPress& key) { return false; }
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

  virtual void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) {}
  // The text of a text entry this control opened, once the field has closed.
  virtual void OnTextEntryCompletion(const char* str, int valIdx) {}
  // Characters a text entry of this control accepts.
  void SetTextEntryLength(int length) { mTextEntryLength = length; }
  int GetTextEntryLength() const { return mTextEntryLength; }

  virtual void Draw(IGraphics& g) = 0;

  IGraphics* GetUI() const { return mGraphics; }
  IEditorDelegate* GetDelegate() const;

protected:
  IRECT mRECT;
  IRECT mTargetRECT;
  int mParamIdx = kNoParameter;
  double mValue = 0.0;
  IText mText;
  IBlend mBlend;
  IActionFunction mActionFunc;
  bool mDirty = true;
  bool mHide = false;
  bool mIgnoreMouse = false;
  bool mMouseIsOver = false;
  bool mDblAsSingleClick = false;
  bool mGestureOnPress = true;
  int mTextEntryLength = 255;

private:
  friend class IGraphics;
  IGraphics* mGraphics = nullptr;
  int mTag = kNoTag;
  std::string mGroup;
  bool mPendingRemoval = false; // removal deferred while a modal box is open
  // What the window shows of it: the rectangle it was last drawn in (empty when hidden),
  // which a move or a hide must redraw; and a dirty answer from the last poll.
  IRECT mDrawnRECT;
  bool mPolledDirty = false;
  IRECT mDirtyPart; // empty: no part asked for
};

// A filled rectangle, optionally framed.
class IPanelControl : public IControl
{
public:
  IPanelControl(const IRECT& bounds, const IColor& color, bool drawFrame = false)
      : IControl(bounds), mColor(color), mDrawFrame(drawFrame)
  {
  }
  void Draw(IGraphics& g) override;
  const IColor& GetColor() const { return mColor; }

private:
  IColor mColor;
  bool mDrawFrame;
};

} // namespace iplug
