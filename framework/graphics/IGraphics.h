#pragma once
// IGraphics: the editor's drawing surface. It owns the controls, routes mouse and
// keyboard input to them, redraws what is dirty at the frame rate and keeps the
// draw scale (window scale) and the screen scale. Drawing primitives are given by
// a back end: NanoVG on OpenGL (IGraphicsNanoVG) or the recorder for tests.
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/IPlugEditorDelegate.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/structs/IGraphicsStructs.h"
#include "framework/graphics/IPopupMenu.h"
#include "framework/graphics/ISVG.h"
#include "framework/graphics/ITextEntry.h"

namespace iplug {

class DrawnPopupMenu;
class DrawnTextEntry;

using IMsgBoxCompletionHandlerFunc = std::function<void(EMsgBoxResult result)>;

// What ends a text entry with its text: Enter always; by default also a click
// outside the field and focus loss (which otherwise cancel, like Escape).
enum class ETextEntryCommit
{
  kEnterClickOrFocusLoss,
  kEnterOnly
};

class IGraphics
{
public:
  static constexpr float kMinDrawScale = 0.5f;
  static constexpr float kMaxDrawScale = 4.f;
  // Two presses of the same button closer than this in time and space make a double click.
  static constexpr double kDoubleClickSeconds = 0.4;
  static constexpr float kDoubleClickPixels = 4.f;

  IGraphics(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  IEditorDelegate& GetDelegate() const { return mDelegate; }

  // Size: design width and height, the draw scale (window scale) and the screen scale.
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFPS; }
  float GetDrawScale() const { return mDrawScale; }
  // The draw scale last asked for (Resize, construction). The draw scale is this one,
  // or the largest that fits where the screen's work area is smaller than the window
  // would be; the delegate remembers the one asked for.
  float GetRequestedScale() const { return mRequestedScale; }
  float GetScreenScale() const { return mScreenScale; }
  // The platform window's DPI scale; 1.0 where the platform reports none.
  float GetPlatformWindowScale() const { return mScreenScale; }
  float GetTotalScale() const { return mDrawScale * mScreenScale; }
  // Physical window size: design size x draw scale x screen scale.
  int WindowWidth() const { return PhysicalSize(mWidth, mDrawScale, mScreenScale); }
  int WindowHeight() const { return PhysicalSize(mHeight, mDrawScale, mScreenScale); }
  // Rounded in single precision with halves away from zero.
  static int PhysicalSize(int designSize, float drawScale, float screenScale);
  // The largest draw scale up to scale (within 0.5..4) whose window of the design size
  // fits a work area of workWidth x workHeight physical pixels; scale itself when no
  // work area is known (a side of 0 or less), and 0.5 when not even that fits.
  static float FitScale(int designWidth, int designHeight, float scale, float screenScale, int workWidth,
                        int workHeight);
  // The work area of the screen the window opens on, which the draw scale keeps within;
  // set before the window opens. False while none is known.
  void SetScreenWorkArea(int width, int height);
  bool GetScreenWorkArea(int& width, int& height) const;
  // Asks the platform for the work area of the screen that shows parent (false where
  // there is no screen, as for the recorder).
  virtual bool QueryScreenWorkArea(void* parent, int& width, int& height) const { return false; }

  // Passes (w, h) through the delegate's ConstrainEditorResize, limits the scale to
  // 0.5..4 and, when anything changed, rescales every control. With
  // needsPlatformResize the remembered editor size is updated and the host asked
  // to follow. A control that holds the mouse keeps it. The layout does not re-run.
  void Resize(int w, int h, float scale, bool needsPlatformResize = true);
  // Tells the delegate this editor's design size times its draw scale, which it
  // hands to other threads; Resize does it too. Only while this is the delegate's editor.
  void PublishScaledSize();
  // A new screen scale from the platform or the host; resizes like Resize with
  // needsPlatformResize.
  void SetScreenScale(float scale);
  // Called with the new physical size when the host should resize the view.
  void SetHostResizeFunc(std::function<void(int width, int height)> func) { mHostResizeFunc = std::move(func); }
  // The view the editor lives in, for the host's parameter context menu.
  void SetPlugView(PlugViewHandle* view) { mPlugView = view; }

  // Platform window: a child of the host's window (an X11 window id on Linux).
  virtual bool OpenWindow(void* parent)
  {
    mWindowOpen = true;
    return true;
  }
  virtual void CloseWindow() { mWindowOpen = false; }
  bool WindowIsOpen() const { return mWindowOpen; }
  // File descriptor whose readiness means pending window events, or -1.
  virtual int GetPlatformEventFd() const { return -1; }
  // Handles pending window events without waiting.
  virtual void ProcessPlatformEvents() {}
  // The display's scale factor as the platform window reports it; 1.0 where none.
  virtual float QueryPlatformScale() const { return 1.f; }
  // A repeating timer on the window itself, run by the host's message loop (Win32);
  // false where the platform has none and the host's run loop drives the tick.
  virtual bool StartPlatformTimer(int milliseconds, std::function<void()> onTimer) { return false; }
  virtual void StopPlatformTimer() {}

  // Display tick: polls every control's IsDirty and redraws when any is dirty.
  // Returns true when a frame was drawn.
  virtual bool OnTick();
  // Every control's IsDirty, none skipped.
  bool IsDirty();
  // Draws a frame with the back end's primitives and clears the dirty flags. Where the
  // back end keeps its pixels between frames, only the dirty controls' rectangles (or
  // the parts they asked for with SetDirtyRect), an open menu's or text entry's and
  // where a control was drawn before it moved or hid, are drawn again, each with every control that reaches into it; otherwise,
  // and after SetAllControlsDirty, the whole window.
  void Draw();
  // Saves what the window shows as a PNG; false where the back end cannot.
  virtual bool SaveScreenshot(const char* pngPath) { return false; }

  // Controls. AttachControl takes ownership; the background is index 0.
  IControl* AttachPanelBackground(const IColor& color);
  IControl* AttachControl(IControl* control, int tag = kNoTag, const char* group = "");
  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int idx) const;
  IControl* GetBackgroundControl() const { return mBackground; }
  IControl* GetControlWithTag(int tag) const;
  void ForControlWithParam(int paramIdx, const IControlFunction& func);
  void ForControlInGroup(const char* group, const IControlFunction& func);
  void ForAllControls(const IControlFunction& func);
  // Marks every control dirty: the next frame draws the whole window.
  void SetAllControlsDirty();
  // Removes every control and the background; releases the mouse, ends a host
  // gesture a removed control opened and restores a cursor it replaced. Deferred
  // until a modal box closes.
  void RemoveAllControls();
  // The control whose text entry is open, or null.
  IControl* GetControlInTextEntry() const;
  // Opens a one-line text field over everything, in the style's text-entry
  // colours, with its text selected; the control's text-entry length limits it.
  // Enter (and, as `commit` says, focus loss and a click outside, which goes no
  // further) commits: the field closes, then the control gets
  // OnTextEntryCompletion(text, valIdx). Escape and the wheel cancel with no call;
  // so does removing the control. Ignored while an entry or a menu is open.
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str, int valIdx = 0,
                       ETextEntryCommit commit = ETextEntryCommit::kEnterClickOrFocusLoss);
  // Shows a copy of the menu drawn over the editor, its top left at the anchor's
  // bottom left, moved to stay inside the window; a menu taller than the window
  // scrolls. Only a press and a release inside it choose. Escape, focus loss and a
  // press outside it (which goes no further) dismiss it. The menu closes, then the
  // control, hidden or not, gets OnPopupMenuSelection(the menu or submenu holding
  // the choice, or null when dismissed, valIdx); a removed control gets no call.
  // The mouse is released first, ending a host gesture. One menu at a time:
  // ignored while a menu, a text entry or a message box is open.
  void CreatePopupMenu(IControl& control, const IPopupMenu& menu, const IRECT& anchor, int valIdx = 0);
  bool IsPopupMenuOpen() const;
  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  void SetLayoutOnResize(bool layout) { mLayoutOnResize = layout; }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }
  // Shows a parameter's value in every control bound to it (the delegate's mParamToUIFunc).
  void SetControlValueFromDelegate(int paramIdx, double normalized);
  // Called by IControl::SetDirty(true): shows the value in the other controls of the parameter.
  void UpdatePeerControls(IControl* caller, double normalized);

  // Fonts from the module's embedded resources. An id whose resource is missing
  // draws with the fallback font; the result tells whether the resource was found.
  virtual bool LoadFont(const char* fontID, const char* resourceName);
  // An SVG image from the module's embedded resources; invalid when it is missing or
  // cannot be read. Its size is given in `units` at `dpi` (see ParseSVG).
  ISVG LoadSVG(const char* resourceName, const char* units = "px", float dpi = 72.f) const;

  // Drawing; angles in degrees clockwise from 12 o'clock.
  virtual void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr) = 0;
  virtual void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr,
                        float thickness = 1.f) = 0;
  virtual void FillRoundRect(const IColor& color, const IRECT& bounds, float radius, const IBlend* blend = nullptr) = 0;
  virtual void DrawRoundRect(const IColor& color, const IRECT& bounds, float radius, const IBlend* blend = nullptr,
                             float thickness = 1.f) = 0;
  virtual void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                            const IBlend* blend = nullptr) = 0;
  virtual void FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr) = 0;
  void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr)
  {
    FillEllipse(color, IRECT(cx - r, cy - r, cx + r, cy + r), blend);
  }
  virtual void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                        float thickness = 1.f) = 0;
  // Butt caps.
  virtual void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                       const IBlend* blend = nullptr, float thickness = 1.f) = 0;
  void DrawRadialLine(const IColor& color, float cx, float cy, float angle, float rMin, float rMax,
                      const IBlend* blend = nullptr, float thickness = 1.f);
  // Anchored in bounds by the text's alignment.
  virtual void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr) = 0;
  // Sets bounds to the text box of the font at that size, placed by the alignment
  // inside bounds; returns its width.
  virtual float MeasureText(const IText& text, const char* str, IRECT& bounds) const = 0;
  // The image scaled to fill bounds; an invalid image draws nothing.
  virtual void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend = nullptr) = 0;

  // Cursor shown over the editor; returns the one set before.
  ECursor SetMouseCursor(ECursor cursor);
  ECursor GetMouseCursor() const { return mCursor; }

  // Modal for the editor; the answer is returned (and passed to the completion).
  EMsgBoxResult ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completion = nullptr);
  bool IsInModal() const { return mInModal; }
  // In a message box, an input dispatch or a frame: not to be deleted now.
  bool IsBusy() const { return mInModal || mDispatching || mDrawing; }
  // Ends an open message box's loop unanswered (the editor is being removed).
  virtual void CancelModal() {}
  // Answers message boxes without showing them (tests, headless hosts).
  void SetMessageBoxHandler(std::function<EMsgBoxResult(const char*, const char*, EMsgBoxType)> handler)
  {
    mMessageBoxHandler = std::move(handler);
  }
  // Clipboard text (UTF-8). The text to paste arrives later, through the function,
  // once the clipboard's owner has answered; false where there is no clipboard.
  virtual bool SetClipboardText(const char* text) { return false; }
  virtual bool RequestClipboardText(std::function<void(const std::string& text)> onText) { return false; }
  // Opens a web page in the user's browser; false when it could not be started.
  bool OpenURL(const char* url);

  // Input from the platform window (or a test), in design pixels. timeSeconds is
  // the platform's time of the press, from which double clicks are made.
  void OnMouseDown(float x, float y, const IMouseMod& mod, double timeSeconds);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  // Pointer motion, with or without a button held.
  void OnMouseMove(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float notches);
  // The pointer left the window.
  void OnMouseOut();
  // Keys from the platform window or the host's view. True (handled) only while
  // a text entry or a message box is open, or when a control used the key, so
  // the host keeps its shortcuts otherwise.
  bool OnKeyDown(float x, float y, const IKeyPress& key);
  bool OnKeyUp(float x, float y, const IKeyPress& key);
  // The window lost the keyboard focus: an open entry commits and a drag ends.
  void OnFocusLost();
  // The pointer was taken away (another grab, a capture change): a drag ends with
  // a release to its control and the host gesture closes.
  void OnMouseCaptureLost();

  IControl* GetCapturedControl() const { return mCapture; }
  IControl* GetMouseOverControl() const { return mMouseOver; }
  void ReleaseMouseCapture();

protected:
  // Back-end hooks around one frame and per-control clipping. A frame is drawn in
  // one or more regions: rectangles in physical pixels, whole numbers, that the back
  // end clips every pixel of the region's drawing to.
  virtual void BeginFrame() {}
  virtual void EndFrame() {}
  virtual void BeginRegion(const IRECT& pixels) {}
  virtual void EndRegion() {}
  // True when the back end keeps the last frame's pixels (an off-screen buffer), so
  // that a frame need draw only where something changed.
  virtual bool KeepsFrame() const { return false; }
  virtual void PushClip(const IRECT& r) {}
  virtual void PopClip() {}
  // The window takes the new physical size.
  virtual void PlatformResize(int width, int height) {}
  virtual void PlatformSetCursor(ECursor cursor) {}
  // Shows a modal box; kNoResult where the back end has none.
  virtual EMsgBoxResult PlatformMessageBox(const char* text, const char* caption, EMsgBoxType type)
  {
    return kNoResult;
  }
  // A key while a message box is shown; true when the box used it.
  virtual bool PlatformModalKey(const IKeyPress& key) { return true; }
  // The window takes the keyboard focus while a text entry or a menu is open, and
  // hands it back to the host's window after.
  virtual void PlatformGrabKeyboard() {}
  virtual void PlatformReleaseKeyboard() {}
  // Horizontal advance of a text (caret placement); the text box width by default.
  virtual float MeasureTextAdvance(const IText& text, const char* str) const;
  // Font ids registered so far (id, resource found) in order.
  struct FontEntry
  {
    std::string id;
    std::string resource;
    bool found;
  };
  const std::vector<FontEntry>& GetFonts() const { return mFonts; }
  // Lets a back end (drawn modal box, menus later) draw over the controls.
  virtual void DrawOverlays() {}

  IEditorDelegate& mDelegate;

private:
  // The menu and the text entry are parts of the graphics object.
  friend class DrawnPopupMenu;
  friend class DrawnTextEntry;
  friend struct IGraphicsTestAccess;

  static bool IsPendingRemoval(const IControl& control) { return control.mPendingRemoval; }
  int FindHitControl(float x, float y, bool forMouseOver) const;
  void DispatchTo(IControl* control, const std::function<void()>& call);
  void EndGesture();
  void ForgetControl(IControl* control);
  void DoRemoveAllControls();
  void UpdateMouseOver(float x, float y, const IMouseMod& mod);
  // The physical pixels a drawing clipped to r (design pixels) may touch.
  IRECT PixelBounds(const IRECT& r) const;
  std::vector<IRECT> DirtyRegions(const IRECT& window) const;

  int mWidth, mHeight, mFPS;
  float mDrawScale = 1.f;
  float mRequestedScale = 1.f;
  float mScreenScale = 1.f;
  int mWorkWidth = 0, mWorkHeight = 0; // 0: no work area known
  std::vector<std::unique_ptr<IControl>> mControls;
  IControl* mBackground = nullptr;
  IControl* mCapture = nullptr;
  IControl* mMouseOver = nullptr;
  IControl* mDispatching = nullptr; // control whose handler is running
  int mGestureParam = kNoParameter; // host gesture opened by the captured control
  IControl* mCursorOwner = nullptr;
  ECursor mCursorBeforeOwner = ECursor::ARROW;
  ECursor mCursor = ECursor::ARROW;
  float mLastX = 0.f, mLastY = 0.f;
  static constexpr double kUnknownTime = std::numeric_limits<double>::quiet_NaN();
  double mLastPressTime = kUnknownTime;
  float mLastPressX = 0.f, mLastPressY = 0.f;
  bool mLastPressRight = false;
  bool mEnableMouseOver = false;
  bool mLayoutOnResize = false;
  bool mWindowOpen = false;
  bool mInModal = false;
  bool mRemoveAllPending = false;
  bool mDrawing = false;
  bool mRedrawAll = true;
  std::vector<FontEntry> mFonts;
  std::function<void(int, int)> mHostResizeFunc;
  std::function<EMsgBoxResult(const char*, const char*, EMsgBoxType)> mMessageBoxHandler;
  PlugViewHandle* mPlugView = nullptr;
  std::unique_ptr<DrawnTextEntry> mTextEntry;
  std::unique_ptr<DrawnPopupMenu> mPopupMenu;
};

// The editor's graphics object on the platform's drawing back end (NanoVG/OpenGL).
IGraphics* MakeGraphics(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);

} // namespace iplug
