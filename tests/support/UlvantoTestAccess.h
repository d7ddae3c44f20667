/*
 * Hands out members of a caller's Ulvanto through stateless static functions: non-const references
 * let a test change the plug-in in place, the rest only read, and no reference may outlive the
 * instance.
 */
#pragma once
// The plug-in's private state as the tests reach it (the plug-in names this its friend).
#include <atomic>
#include <string>

#include "plugin/Ulvanto.h"

struct UlvantoTestAccess
{
  static PresetSession& Presets(Ulvanto& p) { return p.mPresets; }
  static bool& LoudnessIntegrated(Ulvanto& p) { return p.mReadouts.mLoudnessIntegrated; }
  static const std::string& LoudnessText(const Ulvanto& p) { return p.mReadouts.mLoudnessText; }
  static double LinkThreshold(const Ulvanto& p) { return p.mLinkThreshold; }
  static double LinkCeiling(const Ulvanto& p) { return p.mLinkCeiling; }
  static std::atomic<int>& ColorTheme(Ulvanto& p) { return p.mColorTheme; }
  static std::atomic<bool>& RelayoutRequested(Ulvanto& p) { return p.mRelayoutRequested; }
  static std::atomic<bool>& LatencyChanged(Ulvanto& p) { return p.mLatencyChanged; }
  // Loaded separately from the height, so a write between the two calls can give a mismatched
  // pair.
  static int StateEditorWidth(const Ulvanto& p) { return p.mStateEditorWidth.load(); }
  static int StateEditorHeight(const Ulvanto& p) { return p.mStateEditorHeight.load(); }
};
