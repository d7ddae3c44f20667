#pragma once
// The texts the idle tick last pushed into the editor (title, status line, level-match
// and loudness readouts) and the loudness readout's mode. UI thread only.
#include <cstdint>
#include <string>

#include "framework/WDLString.h"

class EditorReadouts
{
public:
  // The last track title (the layout shows it in a new title control).
  const iplug::WDL_String& TrackTitle() const { return mTrackTitle; }
  // A new editor's status line is filled at the next tick even when its text is unchanged.
  void ForgetStatusText() { mStatusText.clear(); }
  // The loudness readout shows the integrated value, else the short-term one.
  bool LoudnessIntegrated() const { return mLoudnessIntegrated; }
  void ToggleLoudnessMode() { mLoudnessIntegrated = !mLoudnessIntegrated; }

private:
  friend class Ulvanto;
  friend struct UlvantoTestAccess;

  iplug::WDL_String mTrackTitle;
  std::string mStatusText;
  std::string mLevelMatchText;
  int mLoudnessSeenCount = 0;
  int64_t mLoudnessSeenNs = 0;
  bool mLoudnessIntegrated = false;
  std::string mLoudnessText;
};
