#pragma once
// REAPER's VST3 host extension, declared from its published interface id and the
// order of its first two methods, which are all the plug-in calls.
#include "pluginterfaces/base/funknown.h"

class IReaperHostApplication : public Steinberg::FUnknown
{
public:
  // The address of a REAPER API function, or null.
  virtual void* PLUGIN_API getReaperApi(const char* name) = 0;
  // With 1: the REAPER track that holds this plug-in instance, or null.
  virtual void* PLUGIN_API getReaperParent(Steinberg::uint32 what) = 0;

  static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID(IReaperHostApplication, 0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C)

// The REAPER API functions the plug-in fetches.
using ReaperGetSetMediaTrackInfoString = bool (*)(void* track, const char* param, char* value, bool set);
using ReaperGetMediaTrackInfoValue = double (*)(void* track, const char* param);
using ReaperColorFromNative = void (*)(int color, int* r, int* g, int* b);
