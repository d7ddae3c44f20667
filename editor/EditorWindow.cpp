/*
 * Converts between window sizes in pixels and the scale at which the fixed-size design is drawn.
 * MakeGraphics opens the editor at a scale taken from the remembered size. Later changes come in
 * through OnParentWindowResize or SetWindowScale, and both put the size through the plugin's
 * resize constraint before resizing the graphics. When no graphics exists, the cached screen scale
 * stands in for the live one.
 */
#include "editor/size/EditorWindow.h"

#include <algorithm>
#include <cmath>

#include "framework/IPlugEditorDelegate.h"
#include "framework/graphics/IGraphics.h"

using namespace iplug;

int EditorWindow::Round(float value) { return static_cast<int>(std::lround(value)); }

float EditorWindow::InitialScale(int rememberedWidth, int rememberedHeight, float screenScale)
{
  const float scale = EditorWindowScaleOfSize(rememberedWidth, rememberedHeight, screenScale);
  // A remembered size that gives no usable scale, be it zero, negative, infinite or NaN, opens the
  // editor at 1.
  return scale > 0.f && std::isfinite(scale) ? scale : 1.f;
}

IGraphics* EditorWindow::MakeGraphics() const
{
  const float scale = InitialScale(mPlugin.GetEditorWidth(), mPlugin.GetEditorHeight(), CachedScreenScale());
  return iplug::MakeGraphics(mPlugin, kDesignWidth, kDesignHeight, kFPS, scale);
}

float EditorWindow::ScreenScale() const
{
  const IGraphics* g = mPlugin.GetUI();
  return g ? g->GetPlatformWindowScale() : CachedScreenScale();
}

bool EditorWindow::ConstrainEditorResize(int& width, int& height) const
{
  return ConstrainEditorResize(width, height, ScreenScale());
}

// Clamps both sides to the limits, then shortens one of them to restore the aspect ratio. Returns
// true only if the size passed in needed no change.
bool EditorWindow::ConstrainEditorResize(int& width, int& height, float screenScale)
{
  int maxW = kMaxWidth, maxH = kMaxHeight;
  // Only the maximum grows with the screen scale; the minimum is the same on every screen.
  if (screenScale > 1.f)
  {
    maxW = Round(static_cast<float>(kMaxWidth) * screenScale);
    maxH = Round(static_cast<float>(kMaxHeight) * screenScale);
  }
  // Must be worked out before the clamping below, which would make any size look in range.
  const bool inRange = width >= kMinWidth && width <= maxW && height >= kMinHeight && height <= maxH;
  if (width > maxW)
    width = maxW;
  else if (width < kMinWidth)
    width = kMinWidth;
  if (height > maxH)
    height = maxH;
  else if (height < kMinHeight)
    height = kMinHeight;
  const int w = width, h = height;
  // The side that is too long for the ratio gives way, so the result stays inside the clamped box.
  // If the ratio were 1.5, 900 x 500 would become 750 x 500.
  if (static_cast<float>(w) / static_cast<float>(h) > kAspectRatio)
    width = Round(static_cast<float>(h) * kAspectRatio);
  else
    height = Round(static_cast<float>(w) / kAspectRatio);
  return inRange && width == w && height == h;
}

void EditorWindow::OnParentWindowResize(int width, int height)
{
  IGraphics* g = mPlugin.GetUI();
  if (!g)
    return;
  const float s = g->GetPlatformWindowScale();
  // Kept for the times without graphics, when MakeGraphics and GetWindowScale have no live value
  // to ask for.
  CacheScreenScale(s);
  mPlugin.ConstrainEditorResize(width, height);
  const float scale = EditorWindowScaleOfSize(width, height, s);
  // The tolerance absorbs differences from rounding to whole pixels, which would otherwise cause
  // needless resizes.
  if (std::fabs(scale - g->GetDrawScale()) > 0.001f)
    g->Resize(kDesignWidth, kDesignHeight, scale, false);
  else if (g->GetDrawScale() < g->GetRequestedScale())
    return; // the host took the size that fits the screen: the size asked for stays remembered
  mPlugin.SetEditorSize(width, height);
}

void EditorWindow::SetWindowScale(float scale)
{
  int w = Round(static_cast<float>(kDesignWidth) * scale);
  int h = Round(static_cast<float>(kDesignHeight) * scale);
  // The scale is computed back from the constrained size, so a request beyond the limits ends at
  // the nearest allowed one.
  mPlugin.ConstrainEditorResize(w, h);
  if (IGraphics* g = mPlugin.GetUI())
    g->Resize(kDesignWidth, kDesignHeight, ScaleToFit(kDesignWidth, kDesignHeight, 1.f, w, h), true);
}

float EditorWindow::GetWindowScale() const
{
  // Uses the requested scale, not the drawn one, so a window held smaller by the screen still
  // reports what was asked for.
  if (const IGraphics* g = mPlugin.GetUI())
    return std::floor(static_cast<float>(g->Width()) * g->GetRequestedScale()) / static_cast<float>(kDesignWidth);
  // The remembered width includes the screen scale, so it is divided out: if the design were 1000
  // wide, 1500 at a screen scale of 1.5 would give 1.
  if (mPlugin.GetEditorWidth() > 0)
    return static_cast<float>(mPlugin.GetEditorWidth()) / (CachedScreenScale() * static_cast<float>(kDesignWidth));
  return 1.f;
}

EditorWindow::Size EditorWindow::SizeToAsk(int workWidth, int workHeight, float screenScale, float windowScale)
{
  const float scale = IGraphics::FitScale(kDesignWidth, kDesignHeight, windowScale, screenScale, workWidth, workHeight);
  return {IGraphics::PhysicalSize(kDesignWidth, scale, screenScale),
          IGraphics::PhysicalSize(kDesignHeight, scale, screenScale)};
}

void EditorWindow::FitEditorToScreen(int& width, int& height, int workWidth, int workHeight) const
{
  const float screenScale = ScreenScale();
  // A size that already fits is left exactly as it is, without a round trip through the scale that
  // could shift it by a pixel.
  if (width <= workWidth && height <= workHeight)
    return;
  const float scale = EditorWindowScaleOfSize(width, height, screenScale);
  // Without a usable scale the size is left unchanged.
  if (!(scale > 0.f) || !std::isfinite(scale))
    return;
  const Size fit = SizeToAsk(workWidth, workHeight, screenScale, scale);
  width = fit.width;
  height = fit.height;
}

void EditorWindow::OnUIOpen()
{
  SetUIOpen(true);
  // Brings newly built controls to the current parameter values.
  mPlugin.SendCurrentParamValuesFromDelegate();
}
