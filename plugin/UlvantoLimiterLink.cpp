// Limiter Link: an edited threshold or ceiling moves its partner by the same dB.
#include "plugin/Ulvanto.h"

#include "plugin/LimiterLink.h"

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

void Ulvanto::RememberLimiterLinkPair()
{
  mLinkThreshold = Param(kLimiterThreshold);
  mLinkCeiling = Param(kLimiterCeiling);
}

void Ulvanto::ApplyLimiterLink(int p)
{
  const bool thresholdMoved = p == kLimiterThreshold;
  const int o = thresholdMoved ? kLimiterCeiling : kLimiterThreshold;
  const LimiterLinkMove move = LinkLimiterPair({mLinkThreshold, mLinkCeiling}, thresholdMoved, Param(p), Param(o));
  if (!move.moves)
  {
    mLinkThreshold = move.pair.threshold;
    mLinkCeiling = move.pair.ceiling;
    return;
  }
  const double t1 = move.pair.threshold, c1 = move.pair.ceiling;
  mLinkBusy = true;
  const SetLinkedParameter setLinked{*this};
  if (move.movesPartner)
    setLinked(o, thresholdMoved ? c1 : t1);
  const double linkedP = thresholdMoved ? t1 : c1;
  if (Param(p) != linkedP)
    setLinked(p, linkedP);
  mLinkThreshold = t1;
  mLinkCeiling = c1;
  mLinkBusy = false;
}
