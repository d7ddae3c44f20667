// The idle tick (UI thread): bypass reset, latency, track colour and title, the
// waiting preset save, the modified check, then the editor's part.
#include "plugin/Ulvanto.h"

#include <string>

void Ulvanto::OnIdle()
{
  // Once the host's bypass has faded over, the DSP is reset for when it ends.
  if (GetHostBypass() && HostBypassSettled())
    mChain.RequestReset();
  const int latency = LatencyForParams();
  if (latency != GetLatency() || mLatencyChanged.exchange(false))
    IPlugVST3::SetLatency(latency);
  if (mColorTheme.load(std::memory_order_relaxed) == kThemeDawColor)
  {
    const int color = LookUpHostTrackColor();
    if (color != mLastDawColor)
    {
      mLastDawColor = color;
      mRelayoutRequested.store(true);
    }
  }
  IdleEditorFrame();
  if (std::string title = LookUpTrackTitle(); title != mReadouts.mTrackTitle.Get())
  {
    mReadouts.mTrackTitle.Set(title.c_str());
    ShowTrackTitle();
  }
  // A box's loop can run this tick (Windows: it dispatches every message of the
  // thread): the save's question waits for the box to close.
  if (mPresets.mPendingPresetSave && mMessageBoxesOpen == 0)
  {
    std::string name = std::move(*mPresets.mPendingPresetSave);
    mPresets.mPendingPresetSave.reset();
    SaveUserPreset(name, true);
  }
  UpdatePresetModified();
  IdleEditorReadouts();
}
