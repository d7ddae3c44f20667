#pragma once
// The editor's design size and the sizes its window may take, in logical pixels;
// the plug-in needs them with or without the editor built.
#include <algorithm>
#include <cmath>
#include <optional>

#include "framework/graphics/structs/IGraphicsScale.h"

constexpr int kEditorDesignWidth = 880;
constexpr int kEditorDesignHeight = 382;
constexpr int kEditorMinWidth = 660;
constexpr int kEditorMinHeight = 287;
constexpr int kEditorMaxWidth = 1760;
constexpr int kEditorMaxHeight = 764;

// 880 / 382 rounded to single precision.
constexpr float kEditorAspectRatio = static_cast<float>(kEditorDesignWidth) / static_cast<float>(kEditorDesignHeight);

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
    if (iplug::ScaledSide(kEditorDesignWidth, k, screenScale) == width &&
        iplug::ScaledSide(kEditorDesignHeight, k, screenScale) == height)
      return k;
  return std::nullopt;
}

// The window scale of a size: the exact one, else the largest whose window fits inside.
inline float EditorWindowScaleOfSize(int width, int height, float screenScale)
{
  if (const auto exact = ExactEditorWindowScale(width, height, screenScale))
    return *exact;
  return iplug::ScaleToFit(kEditorDesignWidth, kEditorDesignHeight, screenScale, width, height);
}
