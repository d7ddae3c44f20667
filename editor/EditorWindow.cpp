#include "editor/EditorWindow.h"

#include <algorithm>
#include <cmath>

#include "framework/IPlugEditorDelegate.h"
#include "framework/graphics/IGraphics.h"

using namespace iplug;

int EditorWindow::Round(float value) { return static_cast<int>(std::lround(value)); }

float EditorWindow::InitialScale(int rememberedWidth, int rememberedHeight, float screenScale)
{
  const float scale = EditorWindowScaleOfSize(rememberedWidth, rememberedHeight, screenScale);
  return scale > 0.f && std::isfinite(scale) ? scale : 1.f;
}

IGraphics* EditorWindow::MakeGraphics(IEditorDelegate& plugin, float screenScale)
{
  const float scale = InitialScale(plugin.GetEditorWidth(), plugin.GetEditorHeight(), screenScale);
  return iplug::MakeGraphics(plugin, kDesignWidth, kDesignHeight, kFPS, scale);
}

float EditorWindow::ScreenScale(const IEditorDelegate& plugin, float cachedScreenScale)
{
  const IGraphics* g = plugin.GetUI();
  return g ? g->GetPlatformWindowScale() : cachedScreenScale;
}

bool EditorWindow::ConstrainEditorResize(int& width, int& height, float screenScale)
{
  int maxW = kMaxWidth, maxH = kMaxHeight;
  if (screenScale > 1.f)
  {
    maxW = Round(static_cast<float>(kMaxWidth) * screenScale);
    maxH = Round(static_cast<float>(kMaxHeight) * screenScale);
  }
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
  if (static_cast<float>(w) / static_cast<float>(h) > kAspectRatio)
    width = Round(static_cast<float>(h) * kAspectRatio);
  else
    height = Round(static_cast<float>(w) / kAspectRatio);
  return inRange && width == w && height == h;
}

void EditorWindow::OnParentWindowResize(IEditorDelegate& plugin, int width, int height, float& cachedScreenScale)
{
  IGraphics* g = plugin.GetUI();
  if (!g)
    return;
  const float s = g->GetPlatformWindowScale();
  cachedScreenScale = s;
  plugin.ConstrainEditorResize(width, height);
  const float scale = EditorWindowScaleOfSize(width, height, s);
  if (std::fabs(scale - g->GetDrawScale()) > 0.001f)
    g->Resize(kDesignWidth, kDesignHeight, scale, false);
  else if (g->GetDrawScale() < g->GetRequestedScale())
    return; // the host took the size that fits the screen: the size asked for stays remembered
  plugin.SetEditorSize(width, height);
}

void EditorWindow::SetWindowScale(IEditorDelegate& plugin, float scale)
{
  int w = Round(static_cast<float>(kDesignWidth) * scale);
  int h = Round(static_cast<float>(kDesignHeight) * scale);
  plugin.ConstrainEditorResize(w, h);
  if (IGraphics* g = plugin.GetUI())
    g->Resize(kDesignWidth, kDesignHeight, ScaleToFit(kDesignWidth, kDesignHeight, 1.f, w, h), true);
}

float EditorWindow::GetWindowScale(const IEditorDelegate& plugin, float cachedScreenScale)
{
  if (const IGraphics* g = plugin.GetUI())
    return std::floor(static_cast<float>(g->Width()) * g->GetRequestedScale()) / static_cast<float>(kDesignWidth);
  if (plugin.GetEditorWidth() > 0)
    return static_cast<float>(plugin.GetEditorWidth()) / (cachedScreenScale * static_cast<float>(kDesignWidth));
  return 1.f;
}

EditorWindow::Size EditorWindow::SizeToAsk(int workWidth, int workHeight, float screenScale, float windowScale)
{
  const float scale = IGraphics::FitScale(kDesignWidth, kDesignHeight, windowScale, screenScale, workWidth, workHeight);
  return {IGraphics::PhysicalSize(kDesignWidth, scale, screenScale),
          IGraphics::PhysicalSize(kDesignHeight, scale, screenScale)};
}

void EditorWindow::FitEditorToScreen(int& width, int& height, int workWidth, int workHeight, float screenScale)
{
  if (width <= workWidth && height <= workHeight)
    return;
  const float scale = EditorWindowScaleOfSize(width, height, screenScale);
  if (!(scale > 0.f) || !std::isfinite(scale))
    return;
  const Size fit = SizeToAsk(workWidth, workHeight, screenScale, scale);
  width = fit.width;
  height = fit.height;
}

void EditorWindow::OnUIOpen(IEditorDelegate& plugin, std::atomic<bool>& uiOpen)
{
  uiOpen.store(true, std::memory_order_relaxed);
  plugin.SendCurrentParamValuesFromDelegate();
}

void EditorWindow::OnUIClose(std::atomic<bool>& uiOpen) { uiOpen.store(false, std::memory_order_relaxed); }
