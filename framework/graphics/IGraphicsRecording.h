#pragma once
// A headless back end for tests: every draw call of the last frame is recorded
// with its colour, geometry and text; no window is needed. Fonts and text
// measurement are NanoVG's, as in the real editor.
#include <string>
#include <vector>

#include "framework/graphics/IGraphicsNanoVG.h"

namespace iplug {

struct DrawRecord
{
  std::string op; // the primitive's name: "FillRect", "DrawArc", "DrawText", ...
  IColor color;
  float blend = 1.f;
  std::vector<float> geometry; // the call's coordinates in order (rectangle L, T, R, B first)
  float thickness = 0.f;
  std::string text;
  IText style;
  IRECT clip; // the drawing control's clip rectangle
};

class IGraphicsRecording : public IGraphicsNanoVG
{
public:
  IGraphicsRecording(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);

  bool OpenWindow(void* parent) override { return IGraphics::OpenWindow(parent); }
  void CloseWindow() override { IGraphics::CloseWindow(); }
  bool OnTick() override;
  bool SaveScreenshot(const char*) override { return false; }
  // A clipboard of its own that answers at once.
  bool SetClipboardText(const char* text) override
  {
    mClipboard = text ? text : "";
    return true;
  }
  bool RequestClipboardText(std::function<void(const std::string&)> onText) override
  {
    if (onText)
      onText(mClipboard);
    return true;
  }
  const std::string& Clipboard() const { return mClipboard; }

  const std::vector<DrawRecord>& Records() const { return mRecords; }
  // Records of one primitive only.
  std::vector<DrawRecord> Records(const char* op) const;
  int FramesDrawn() const { return mFrames; }
  // Sizes the window was given (physical pixels), in order.
  const std::vector<std::pair<int, int>>& WindowSizes() const { return mWindowSizes; }
  ECursor PlatformCursor() const { return mPlatformCursor; }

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

protected:
  void BeginFrame() override;
  void EndFrame() override {}
  void BeginRegion(const IRECT&) override {}
  void EndRegion() override {}
  void PushClip(const IRECT& r) override { mClip = r; }
  void PopClip() override { mClip = IRECT(); }
  void PlatformResize(int width, int height) override { mWindowSizes.emplace_back(width, height); }
  void PlatformSetCursor(ECursor cursor) override { mPlatformCursor = cursor; }
  EMsgBoxResult PlatformMessageBox(const char*, const char*, EMsgBoxType) override { return kNoResult; }
  void DrawOverlays() override {}

private:
  DrawRecord& Add(const char* op, const IColor& color, const IBlend* blend, std::vector<float> geometry,
                  float thickness = 0.f);

  std::vector<DrawRecord> mRecords;
  IRECT mClip;
  int mFrames = 0;
  std::vector<std::pair<int, int>> mWindowSizes;
  ECursor mPlatformCursor = ECursor::ARROW;
  std::string mClipboard;
};

} // namespace iplug
