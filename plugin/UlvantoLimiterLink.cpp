// Limiter Link: an edited threshold or ceiling moves its partner by the same dB.
#include "plugin/Ulvanto.h"

#include <algorithm>
#include <cmath>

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
