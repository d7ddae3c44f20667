/*
 * Turns the plug-in's parameters and chain state into the values the editor's controls show.
 * Nothing is cached: each call reads the plug-in again, so a control gets the current value
 * whenever it asks.
 */
#include "plugin/editor/PluginReadouts.h"

#include <algorithm>

#include "plugin/Ulvanto.h"
#include "dsp/GlueTuning.h"
#include "dsp/LevelMatch.h"

namespace orvessa::controls {

namespace {
double Value(const Ulvanto& plug, int idx) { return plug.GetParam(idx)->Value(); }
} // namespace

bool IsTruePeakOn::operator()() const { return Value(plug, kLimiterTruePeak) >= 0.5; }

float GetLevelMatchGainDb::operator()() const
{
  const int channels = plug.Chain().LastChannelCount();
  // A predicted change of -15 dB would ask for +15 and is cut to 12, while +4 gives -4; there is
  // no lower limit.
  return static_cast<float>(std::min(12.0, -PredictLoudnessChange(plug.TakeParamSnapshot(), channels)));
}

double GetSideLiftDb::operator()(int band) const
{
  // The band is checked before it indexes the table.
  if (Value(plug, kWidthActive) < 0.5 || band < 0 || band >= kGlueBands)
    return 0.0;
  return GlueTableLookup(kGlueTuning.table[kGlueSideLiftDb][band], Value(plug, kAmount));
}

int GetChannelCount::operator()() const { return plug.Chain().LastChannelCount(); }

namespace limiter_panel {

std::optional<std::pair<float, float>> GetInputTargetBand::operator()() const
{
  const double amount = Value(plug, kAmount);
  const std::optional<double> low = GlueLevelForReduction(kGlueTuning, amount, 1.0);
  const std::optional<double> high = GlueLevelForReduction(kGlueTuning, amount, 3.0);
  // Written as a negated comparison so that a NaN level also gives no band. Levels of -8 and +2
  // give the window -8 to 0.
  if (!low || !high || !(*low < 0.0))
    return std::nullopt;
  return std::make_pair(static_cast<float>(*low), static_cast<float>(std::min(*high, 0.0)));
}

float GetCeilingDb::operator()() const { return static_cast<float>(Value(plug, kLimiterCeiling)); }

} // namespace limiter_panel
} // namespace orvessa::controls
