#pragma once
// The VST3 meaning of the core's opaque view and frame handles: a handle is the
// interface pointer itself, so the conversions are exact both ways.
#include "pluginterfaces/gui/iplugview.h"

#include "framework/IPlugEditorDelegate.h"

namespace iplug {

inline PlugViewHandle* ToHandle(Steinberg::IPlugView* view) { return reinterpret_cast<PlugViewHandle*>(view); }
inline PlugFrameHandle* ToHandle(Steinberg::IPlugFrame* frame) { return reinterpret_cast<PlugFrameHandle*>(frame); }
inline Steinberg::IPlugView* ToPlugView(PlugViewHandle* view) { return reinterpret_cast<Steinberg::IPlugView*>(view); }
inline Steinberg::IPlugFrame* ToPlugFrame(PlugFrameHandle* frame)
{
  return reinterpret_cast<Steinberg::IPlugFrame*>(frame);
}

} // namespace iplug
