#pragma once
// The host track that holds the plug-in: its title and colour through REAPER's
// extension when the host offers it, else from the VST3 channel context.
// initialize attaches and terminate forgets (the host's initialising thread); the
// look-ups run on the UI thread, never at the same time as either.
#include <string>

#include "framework/vst3/IPlugVST3.h"
#include "plugin/ReaperHost.h"

class HostTrack
{
public:
  HostTrack() = default;
  ~HostTrack() { Forget(); }
  HostTrack(const HostTrack&) = delete;
  HostTrack& operator=(const HostTrack&) = delete;

  // Keeps REAPER's extension and its three functions when the context offers them.
  void Attach(Steinberg::FUnknown* context);
  // Lets go of REAPER's extension.
  void Forget();

  // The colour as 0xRRGGBB, -1 when the host gives none; the adaptor keeps the
  // channel context, read only when REAPER gives nothing.
  int LookUpColor(const iplug::IPlugVST3& adaptor) const;
  // "#3: Bass" or "#3", empty when the host names no track.
  std::string LookUpTitle(const iplug::IPlugVST3& adaptor) const;

private:
  // Owned by the host; held from initialize to terminate.
  IReaperHostApplication* mReaperHost = nullptr;
  ReaperGetSetMediaTrackInfoString mGetSetMediaTrackInfo_String = nullptr;
  ReaperGetMediaTrackInfoValue mGetMediaTrackInfo_Value = nullptr;
  ReaperColorFromNative mColorFromNative = nullptr;
};
