#pragma once
// IGraphics on NanoVG: the OpenGL 2.1 back end in a pugl window, embedded into the
// host's window. Without a window (tests) a context with a null renderer keeps
// fonts and text measurement working.
#include <memory>
#include <string>

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/platform_PuglWindow.h"

struct NVGcontext;

namespace iplug {

class IGraphicsNanoVG : public IGraphics, private platform::PuglWindow::Handler
{
public:
  IGraphicsNanoVG(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  ~IGraphicsNanoVG() override;

  // parent: the host's X11 window id (0: a top-level window of its own).
  bool OpenWindow(void* parent) override;
  void CloseWindow() override;
  int GetPlatformEventFd() const override;
  void ProcessPlatformEvents() override;
  bool OnTick() override;
  // Draws one frame into the window's back buffer and writes it as a PNG.
  bool SaveScreenshot(const char* pngPath) override;
  // Writes the next frame drawn, wherever it is drawn (a modal box's own loop
  // too), as a PNG; ScreenshotWritten tells whether it has been.
  void SaveScreenshotOfNextFrame(const char* pngPath);
  bool ScreenshotWritten() const { return mScreenshotDone && mScreenshotOk; }
  // The window's native handle (X11 window id), 0 when closed.
  uintptr_t GetNativeWindow() const;
  // The display's scale factor as the platform window reports it; 1.0 without one.
  float QueryPlatformScale() const override;
  bool QueryScreenWorkArea(void* parent, int& width, int& height) const override;
  bool StartPlatformTimer(int milliseconds, std::function<void()> onTimer) override;
  void StopPlatformTimer() override;
  void CancelModal() override;

  bool LoadFont(const char* fontID, const char* resourceName) override;
  bool SetClipboardText(const char* text) override;
  bool RequestClipboardText(std::function<void(const std::string& text)> onText) override;

  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr) override;
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr,
                float thickness = 1.f) override;
  void FillRoundRect(const IColor& color, const IRECT& bounds, float radius, const IBlend* blend = nullptr) override;
  void DrawRoundRect(const IColor& color, const IRECT& bounds, float radius, const IBlend* blend = nullptr,
                     float thickness = 1.f) override;
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr) override;
  void FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr) override;
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                float thickness = 1.f) override;
  void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* blend = nullptr,
               float thickness = 1.f) override;
  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr) override;
  void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend = nullptr) override;
  float MeasureText(const IText& text, const char* str, IRECT& bounds) const override;
  float MeasureTextAdvance(const IText& text, const char* str) const override;

protected:
  // For back ends without a window: a NanoVG context that draws nothing.
  void CreateHeadlessContext();
  void BeginFrame() override;
  void EndFrame() override;
  void BeginRegion(const IRECT& pixels) override;
  void EndRegion() override;
  bool KeepsFrame() const override { return mFbo != 0; }
  void PushClip(const IRECT& r) override;
  void PopClip() override;
  void PlatformResize(int width, int height) override;
  void PlatformSetCursor(ECursor cursor) override;
  EMsgBoxResult PlatformMessageBox(const char* text, const char* caption, EMsgBoxType type) override;
  void DrawOverlays() override;
  bool PlatformModalKey(const IKeyPress& key) override;
  void PlatformGrabKeyboard() override;
  void PlatformReleaseKeyboard() override;
  NVGcontext* GetContext() const { return mVG; }

private:
  // PuglWindow::Handler
  void OnGlCreate() override;
  void OnGlDestroy() override;
  void OnExpose() override;
  void OnConfigure(int width, int height) override;
  void OnButton(bool press, int button, float x, float y, const IMouseMod& mod, double time) override;
  void OnMotion(float x, float y, const IMouseMod& mod) override;
  void OnScroll(float x, float y, float dy, const IMouseMod& mod) override;
  void OnPointerOut() override;
  void OnKey(float x, float y, const IKeyPress& key) override;
  void OnFocusOut() override;
  void OnPointerGrabbed() override;
  void OnClipboardText(const std::string& text) override;
  void OnTimer() override;

  // The off-screen frame at the window's size, made again when the size changes.
  void UpdateFramebuffer();
  void DeleteFramebuffer();
  void AddFontsToContext();
  int FontFor(const IText& text) const;
  void SetTextStyle(const IText& text, const IBlend* blend) const;

  struct ModalBox
  {
    std::string text, caption;
    EMsgBoxType type = kMB_OK;
    EMsgBoxResult result = kNoResult;
    bool cancelled = false;   // the editor is going away
    IRECT box, first, second; // first: OK or Yes; second: No
  };
  static IText ModalBodyStyle();
  void LayoutModal();
  void ModalClick(float x, float y);

  NVGcontext* mVG = nullptr;
  bool mHeadless = false;
  int mFullRedraws = 0;
  // Frames are drawn into this framebuffer, which keeps them, and copied to the
  // window's; none where the GL has no framebuffer objects (every frame is drawn whole).
  unsigned mFbo = 0, mFboColor = 0, mFboStencil = 0;
  int mFboWidth = 0, mFboHeight = 0;
  bool mFboUnavailable = false;
  int mDrawableWidth = 0, mDrawableHeight = 0; // the window's size as last configured
  std::unique_ptr<platform::PuglWindow> mWindow;
  std::string mScreenshotPath;
  bool mScreenshotDone = false;
  bool mScreenshotOk = false;
  std::unique_ptr<ModalBox> mModal;
  std::function<void(const std::string&)> mOnClipboardText;
  // Set while the window's own timer drives the tick: the host's loop dispatches its events.
  std::function<void()> mOnTimer;
};

} // namespace iplug
