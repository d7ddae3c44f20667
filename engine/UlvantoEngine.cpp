/*
 * Sets up the EQ parameters and the update check, and carries out the work left to the UI thread.
 * Latency reaches the host from here, at once through ReportLatency or later through OnIdle, which
 * also performs a queued preset save and refreshes the modified mark.
 */
#include "engine/Ulvanto.h"
#include "engine/Version.h"
#include "engine/EqTravelShape.h"
#include "framework/platform/Platform.h"
#include "updates/Files.h"

using iplug::IParam;

// Relies on kEqLow, kEqMid and kEqHigh being consecutive; each range is symmetric around its 0 dB
// default.
void Ulvanto::InitEqParams()
{
  const char* names[3] = {"EQ Low", "EQ Mid", "EQ High"};
  for (int b = 0; b < 3; ++b)
    GetParam(kEqLow + b)->InitDouble(names[b], 0., -EqTravelMaxDb(b), EqTravelMaxDb(b), 0.01, "", 0, "",
                                     EqTravelShape(b), IParam::kUnitDB, FormatSignedDb);
}

void Ulvanto::StartUpdateService()
{
  orvessa::updates::UpdateCheck::Options o;
  o.product_id = "ulvanto";
  o.current_version = kUlvantoVersion;
  o.folder = orvessa::files::MakerDataFolder(iplug::platform::UserLocalAppDataFolder());
  o.feed_url = std::string(orvessa::updates::kSiteBaseUrl) + "/updates.json";
  mUpdateCheck = std::make_shared<orvessa::updates::UpdateCheck>(std::move(o));
  mUpdateScheduler.Start(mUpdateCheck);
}

void Ulvanto::StopUpdateService() { mUpdateScheduler.Stop(); }
void Ulvanto::OnParamChangeUI(int, iplug::EParamSource) {}

void Ulvanto::OnParamChangesDoneUI() { ReportLatency(); }

void Ulvanto::ReportLatency()
{
  // Told before the host's next block, so the host can restart with it; one report a change.
  if (mLatencyReportHeld > 0)
    return;
  const int latency = LatencyForParams();
  if (latency != GetLatency())
    IPlugVST3::SetLatency(latency);
}

void Ulvanto::OnIdle()
{
  // Once the host's bypass has faded over, the DSP is reset for when it ends.
  if (GetHostBypass() && HostBypassSettled())
    mChain.RequestReset();
  const int latency = LatencyForParams();
  // OnReset already stores the new latency, so the comparison alone would miss it; the flag makes
  // the report happen.
  if (latency != GetLatency() || mLatencyChanged.exchange(false))
    IPlugVST3::SetLatency(latency);
  if (mPendingPresetSave)
  {
    // The name is moved out and the request cleared before saving, so an idle call during the save
    // finds nothing pending.
    std::string name = std::move(*mPendingPresetSave);
    mPendingPresetSave.reset();
    SaveUserPreset(name, true);
  }
  UpdatePresetModified();
}
