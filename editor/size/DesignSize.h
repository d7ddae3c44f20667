#pragma once
// The editor's design size and the sizes its window may take, in logical pixels;
// the plug-in needs them with or without the editor built.
#include <algorithm>
#include <cmath>
#include <optional>

constexpr int kEditorDesignWidth = 880;
constexpr int kEditorDesignHeight = 382;
constexpr int kEditorMinWidth = 660;
constexpr int kEditorMinHeight = 287;
constexpr int kEditorMaxWidth = 1760;
constexpr int kEditorMaxHeight = 764;

// A side of the window at a window scale on a screen scale, rounded as the graphics
// rounds it: single precision, halves away from zero.
inline int EditorWindowSide(int designSide, float windowScale, float screenScale)
{
  return static_cast<int>(std::lround(static_cast<float>(designSide) * windowScale * screenScale));
}

// The window scale whose window on this screen scale is exactly width x height pixels,
// the one nearest width / design width where several are; none for a size of another
// shape. Saved and restored sizes go through it, so that a window reopens as itself.
inline std::optional<float> ExactEditorWindowScale(int width, int height, float screenScale)
{
  if (width <= 0 || height <= 0 || !(screenScale > 0.f) || !std::isfinite(screenScale))
    return std::nullopt;
  const float unitW = static_cast<float>(kEditorDesignWidth) * screenScale;
  const float unitH = static_cast<float>(kEditorDesignHeight) * screenScale;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float lo = std::max((w - 0.5f) / unitW, (h - 0.5f) / unitH);
  const float hi = std::min((w + 0.5f) / unitW, (h + 0.5f) / unitH);
  if (!(lo < hi))
    return std::nullopt;
  const float mid = 0.5f * (lo + hi);
  float k = std::clamp(w / unitW, lo, hi);
  // The interval's ends are only nearly exact in single precision: close in on its middle.
  for (int i = 0; i < 32; ++i, k = 0.5f * (k + mid))
    if (EditorWindowSide(kEditorDesignWidth, k, screenScale) == width &&
        EditorWindowSide(kEditorDesignHeight, k, screenScale) == height)
      return k;
  return std::nullopt;
}

// The window scale of a size: the exact one, else the largest whose window fits inside.
inline float EditorWindowScaleOfSize(int width, int height, float screenScale)
{
  if (const auto exact = ExactEditorWindowScale(width, height, screenScale))
    return *exact;
  return std::min(static_cast<float>(height) / (static_cast<float>(kEditorDesignHeight) * screenScale),
                  static_cast<float>(width) / (static_cast<float>(kEditorDesignWidth) * screenScale));
}
