#pragma once
// The plug-in's private state as the tests reach it (the plug-in names this its friend).
#include <string>

#include "plugin/Ulvanto.h"

struct UlvantoTestAccess
{
  static PresetSession& Presets(Ulvanto& p) { return p.mPresets; }
  static bool& LoudnessIntegrated(Ulvanto& p) { return p.mReadouts.mLoudnessIntegrated; }
  static const std::string& LoudnessText(const Ulvanto& p) { return p.mReadouts.mLoudnessText; }
};
