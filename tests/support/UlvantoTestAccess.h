#pragma once
// The plug-in's private state as the tests reach it (the plug-in names this its friend).
#include "plugin/Ulvanto.h"

struct UlvantoTestAccess
{
  static PresetSession& Presets(Ulvanto& p) { return p.mPresets; }
};
