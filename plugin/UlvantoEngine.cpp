#include "plugin/Ulvanto.h"

#include <algorithm>
#include <cmath>

#include "plugin/Version.h"
#include "plugin/EqTravelShape.h"
#include "framework/platform/Platform.h"
#include "updates/Files.h"

using iplug::IParam;

void Ulvanto::InitEqParams()
{
  const char* names[3] = {"EQ Low", "EQ Mid", "EQ High"};
  for (int b = 0; b < 3; ++b)
    GetParam(kEqLow + b)
      ->InitDouble(names[b], 0., -EqTravelMaxDb(b), EqTravelMaxDb(b), 0.01, "", 0, "", EqTravelShape(b),
                   IParam::kUnitDB, FormatSignedDb);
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
  if (std::string title = LookUpTrackTitle(); title != mTrackTitle.Get())
  {
    mTrackTitle.Set(title.c_str());
    ShowTrackTitle();
  }
  // A box's loop can run this tick (Windows: it dispatches every message of the
  // thread): the save's question waits for the box to close.
  if (mPendingPresetSave && mMessageBoxesOpen == 0)
  {
    std::string name = std::move(*mPendingPresetSave);
    mPendingPresetSave.reset();
    SaveUserPreset(name, true);
  }
  UpdatePresetModified();
  IdleEditorReadouts();
}

void Ulvanto::OnParamChangeUI(int paramIdx, iplug::EParamSource source)
{
  if (paramIdx == kLimiterThreshold || paramIdx == kLimiterCeiling)
  {
    if (source == iplug::kUI && !mLinkBusy && Param(kLimiterLink) >= 0.5)
      ApplyLimiterLink(paramIdx);
    else if (!mLinkBusy)
    {
      // The link keeps the distance the user left between them.
      mLinkThreshold = Param(kLimiterThreshold);
      mLinkCeiling = Param(kLimiterCeiling);
    }
  }
  ShowParamInEditor(paramIdx);
}

namespace {

// Sets one parameter from the link inside a gesture of its own, which the nesting
// count folds into the user's gesture when that is still open.
struct SetLinkedParameter
{
  Ulvanto& plugin;
  void operator()(int paramIdx, double value) const
  {
    plugin.BeginInformHostOfParamChange(paramIdx);
    const double n = plugin.GetParam(paramIdx)->ToNormalized(value);
    plugin.SendParameterValueFromUI(paramIdx, n);
    plugin.ShowValueInControls(paramIdx, n);
    plugin.EndInformHostOfParamChange(paramIdx);
  }
};

} // namespace

void Ulvanto::ApplyLimiterLink(int p)
{
  const bool thresholdMoved = p == kLimiterThreshold;
  const int o = thresholdMoved ? kLimiterCeiling : kLimiterThreshold;
  const double t0 = mLinkThreshold, c0 = mLinkCeiling;
  const double rememberedP = thresholdMoved ? t0 : c0;
  const double rememberedO = thresholdMoved ? c0 : t0;
  if (std::fabs(Param(o) - rememberedO) > 1e-6)
  {
    // The partner changed unseen: take both as they are, move nothing.
    mLinkThreshold = Param(kLimiterThreshold);
    mLinkCeiling = Param(kLimiterCeiling);
    return;
  }
  const double delta = Param(p) - rememberedP;
  mLinkBusy = true;
  const double upper = -std::max(t0, c0);
  const double lower = -30.0 - std::min(t0, c0);
  const double cut = delta > upper ? upper : std::max(delta, lower);
  const double t1 = t0 + cut, c1 = c0 + cut;
  const SetLinkedParameter setLinked{*this};
  if (cut != 0.0)
    setLinked(o, thresholdMoved ? c1 : t1);
  const double linkedP = thresholdMoved ? t1 : c1;
  if (Param(p) != linkedP)
    setLinked(p, linkedP);
  mLinkThreshold = t1;
  mLinkCeiling = c1;
  mLinkBusy = false;
}
