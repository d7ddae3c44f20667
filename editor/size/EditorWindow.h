#pragma once
// The editor window of one plug-in object: its size rules (one design size scaled
// uniformly by the window scale and, on top, by the screen scale), the cached screen
// scale and the open flag. The plug-in's editor hooks forward to it; all arithmetic is
// in single precision. The flag and the cached scale are the plug-in's with or without
// the editor built; the operations need the graphics and are built with the editor.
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

  // The plug-in whose editor this is (its size, its graphics, its parameters).
  explicit EditorWindow(iplug::IEditorDelegate& plugin) : mPlugin(plugin) {}
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // Nearest integer, halves away from zero (286.5 gives 287).
  static int Round(float value);

  // Creates the graphics object at the design size, with the window scale derived
  // from the remembered size as if seen at the cached screen scale (1.0 when that
  // gives no positive scale).
  iplug::IGraphics* MakeGraphics() const;
  // The window scale MakeGraphics uses.
  static float InitialScale(int rememberedWidth, int rememberedHeight, float screenScale);

  // The screen scale for the size rules: the open editor's, else the cached one.
  float ScreenScale() const;
  // The last screen scale an editor had, for the times when none is open (any thread).
  float CachedScreenScale() const { return mScreenScale.load(); }
  void CacheScreenScale(float scale) { mScreenScale.store(scale); }

  // Clamps (width, height) to the limits and the aspect ratio; true when the size
  // passed in was already allowed. The first at the screen scale for the size rules.
  bool ConstrainEditorResize(int& width, int& height) const;
  static bool ConstrainEditorResize(int& width, int& height, float screenScale);
  // The host has resized the view: follow with the draw scale when it moved by more
  // than 0.001, and remember the constrained size. Caches the editor's screen scale.
  void OnParentWindowResize(int width, int height);
  // Resizes an open editor to a window scale, within the limits; the host is asked
  // to follow. Without an editor nothing happens.
  void SetWindowScale(float scale);
  float GetWindowScale() const;

  // The size to ask of the host (physical pixels) for a window scale on a screen whose
  // work area is workWidth x workHeight: the window of the largest scale up to the one
  // chosen that fits, the aspect kept; the chosen scale's own where no work area is known.
  struct Size
  {
    int width = 0, height = 0;
  };
  static Size SizeToAsk(int workWidth, int workHeight, float screenScale, float windowScale);
  // The same for a window size (physical pixels) the plug-in remembers: unchanged when it fits.
  void FitEditorToScreen(int& width, int& height, int workWidth, int workHeight) const;

  // Sets the open flag, then shows every parameter's value in the new controls.
  void OnUIOpen();
  void OnUIClose() { SetUIOpen(false); }
  // The open flag gates metering: the audio thread reads it.
  bool IsUIOpen() const { return mUIOpen.load(std::memory_order_relaxed); }
  void SetUIOpen(bool open) { mUIOpen.store(open, std::memory_order_relaxed); }

private:
  iplug::IEditorDelegate& mPlugin;
  std::atomic<bool> mUIOpen{false};
  std::atomic<float> mScreenScale{1.f};
};
