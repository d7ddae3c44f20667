// The audio side of the plug-in: parameters to one settings record, the record to
// the chain, the chain's latency to the framework.
#include "plugin/Ulvanto.h"
#include "chain/SampleChecks.h"

void Ulvanto::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames)
{
  const int nOut = NOutChansConnected();
  CopyInputsToOutputs(inputs, NInChansConnected(), outputs, nOut, nFrames);
  mChain.ApplySettings(TakeChainSettings());
  mChain.Process(outputs, nOut, nFrames, GetRenderingOffline(), mEditorWindow.IsUIOpen());
}

void Ulvanto::OnReset()
{
  mChain.Prepare(GetSampleRate(), NOutChansConnected(), TakeChainSettings());
  // From the parameters, not the settings the last block applied: a host that restarts
  // on a reported change before any block must find the value it was told.
  const int latency = LatencyForParams();
  if (latency != GetLatency())
  {
    IPlugProcessor::SetLatency(latency);
    mLatencyChanged.store(true);
  }
}

int Ulvanto::LatencyForParams() const
{
  return ChainLatency(Param(kLimiterTruePeak) >= 0.5, Param(kLimiterHiQuality) >= 0.5, mChain.LookaheadSamples());
}

LimiterSettings Ulvanto::GetLimiterSettings() const
{
  LimiterSettings s;
  s.thresholdDb = ToFloatClamped(Param(kLimiterThreshold));
  s.ceilingDb = ToFloatClamped(Param(kLimiterCeiling));
  s.hiQuality = Param(kLimiterHiQuality) >= 0.5;
  s.truePeak = Param(kLimiterTruePeak) >= 0.5;
  return s;
}

ParamSnapshot Ulvanto::TakeParamSnapshot() const
{
  ParamSnapshot s;
  s.gainDb = Param(kGain);
  s.amount = Param(kAmount);
  s.widthActive = Param(kWidthActive) >= 0.5;
  for (int b = 0; b < 3; ++b)
    s.eqDb[b] = Param(kEqLow + b);
  s.limiterActive = Param(kLimiterActive) >= 0.5;
  s.limiter = GetLimiterSettings();
  return s;
}

double Ulvanto::LevelMatchGain(int channels) const
{
  return LevelMatchLinearGain(TakeParamSnapshot(), channels, Param(kLevelMatch) >= 0.5);
}

ChainSettings Ulvanto::TakeChainSettings() const
{
  ChainSettings s;
  s.values = TakeParamSnapshot();
  s.bypass = !(Param(kBypass) < 0.5);
  s.levelMatch = Param(kLevelMatch) >= 0.5;
  return s;
}
