#pragma once
// The editor window's size rules: one design size scaled uniformly by
// the window scale and, on top, by the screen scale. The plug-in's editor hooks
// forward to these functions; all arithmetic is in single precision.
#include <atomic>

#include "editor/size/DesignSize.h"

namespace iplug {
class IEditorDelegate;
class IGraphics;
} // namespace iplug

class EditorWindow
{
public:
  static constexpr int kDesignWidth = kEditorDesignWidth;
  static constexpr int kDesignHeight = kEditorDesignHeight;
  static constexpr int kMinWidth = kEditorMinWidth;
  static constexpr int kMinHeight = kEditorMinHeight;
  static constexpr int kMaxWidth = kEditorMaxWidth;
  static constexpr int kMaxHeight = kEditorMaxHeight;
  static constexpr int kFPS = 60;
  static constexpr float kAspectRatio = kEditorAspectRatio;

  // Nearest integer, halves away from zero (286.5 gives 287).
  static int Round(float value);

  // Creates the graphics object at the design size, with the window scale derived
  // from the delegate's remembered size as if seen at screenScale (1.0 when that
  // gives no positive scale).
  static iplug::IGraphics* MakeGraphics(iplug::IEditorDelegate& plugin, float screenScale);
  // The window scale MakeGraphics uses.
  static float InitialScale(int rememberedWidth, int rememberedHeight, float screenScale);

  // The screen scale for the size rules: the open editor's, else the cached one.
  static float ScreenScale(const iplug::IEditorDelegate& plugin, float cachedScreenScale);
  // Clamps (width, height) to the limits and the aspect ratio; true when the size
  // passed in was already allowed.
  static bool ConstrainEditorResize(int& width, int& height, float screenScale);
  // The host has resized the view: follow with the draw scale when it moved by more
  // than 0.001, and remember the constrained size. Updates cachedScreenScale.
  static void OnParentWindowResize(iplug::IEditorDelegate& plugin, int width, int height, float& cachedScreenScale);
  // Resizes an open editor to a window scale, within the limits; the host is asked
  // to follow. Without an editor nothing happens.
  static void SetWindowScale(iplug::IEditorDelegate& plugin, float scale);
  static float GetWindowScale(const iplug::IEditorDelegate& plugin, float cachedScreenScale);

  // The size to ask of the host (physical pixels) for a window scale on a screen whose
  // work area is workWidth x workHeight: the window of the largest scale up to the one
  // chosen that fits, the aspect kept; the chosen scale's own where no work area is known.
  struct Size
  {
    int width = 0, height = 0;
  };
  static Size SizeToAsk(int workWidth, int workHeight, float screenScale, float windowScale);
  // The same for a window size (physical pixels) the plug-in remembers: unchanged when it fits.
  static void FitEditorToScreen(int& width, int& height, int workWidth, int workHeight, float screenScale);

  // Sets the open flag, then shows every parameter's value in the new controls.
  static void OnUIOpen(iplug::IEditorDelegate& plugin, std::atomic<bool>& uiOpen);
  static void OnUIClose(std::atomic<bool>& uiOpen);
};
