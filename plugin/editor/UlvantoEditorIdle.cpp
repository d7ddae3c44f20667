// The editor's side of the idle tick and of parameter changes: the rebuild, the
// title, the status line, the meters and readouts, the shades and the note.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <string>

#include "editor/EditorStyle.h"
#include "editor/controls/LevelMeters.h"
#include "editor/controls/LoudnessPill.h"
#include "editor/controls/MeterBallistics.h"
#include "plugin/editor/PluginReadouts.h"
#include "plugin/Ulvanto.h"
#include "editor/controls/Switches.h"
#include "editor/controls/TypedValue.h"
#include "editor/controls/TypedValueControls.h"
#include "plugin/editor/UlvantoLayout.h"
#include "framework/graphics/IControls.h"
#include "framework/graphics/IGraphics.h"

using orvessa::controls::limiter_panel::OutputMeterControl;
using orvessa::controls::limiter_panel::ReductionMeterControl;

namespace {

// Half a second in nanoseconds, the unit of SteadyNowNs.
constexpr int64_t kShortTermStaleNs = 500000000;
constexpr float kReductionReleaseDbPerSecond = 30.f;

// A rebuild now would destroy the control under an open field, box or drag.
bool EditorIsBusy(const iplug::IGraphics& g)
{
  return g.GetControlInTextEntry() || g.IsInModal() || g.IsPopupMenuOpen() || g.GetCapturedControl();
}

// Gives null both when no control has the tag and when the control is of another type, so callers
// must test the result.
template <class C> C* ControlWithTag(iplug::IGraphics& g, int tag)
{
  return dynamic_cast<C*>(g.GetControlWithTag(tag));
}

// The mean square since the last tick, kept within float's range (finite squares can sum past it).
float MeanSquare(std::atomic<double>& sumSq, int count)
{
  // The exchange comes before the count is looked at, so the sum restarts on every call, even one
  // that returns 0. A sum of 2.0 over 4 samples gives 0.5.
  const double sum = sumSq.exchange(0.0);
  if (count <= 0)
    return 0.f;
  return static_cast<float>(std::clamp(sum / count, 0.0, static_cast<double>(FLT_MAX)));
}

} // namespace

// Keeps the screen scale up to date on every tick with an open editor, and rebuilds the controls
// only when a relayout was requested.
void Ulvanto::IdleEditorFrame()
{
  iplug::IGraphics* g = GetUI();
  if (g)
    mEditorWindow.CacheScreenScale(g->GetPlatformWindowScale());
  // The request waits while an open field, box or drag would lose its control, and
  // while a box of a removed editor still runs its loop under this tick.
  if (g && (EditorIsBusy(*g) || mMessageBoxesOpen > 0))
    return;
  // Reading the request also clears it, which is why the busy test stands above: a tick that
  // returns there leaves the request set for a later one. Without graphics the request is dropped,
  // as opening an editor runs the layout anyway.
  if (!mRelayoutRequested.exchange(false) || !g)
    return;
  // New controls don't yet show the parameters' values, so these are sent after the layout and
  // before the repaint.
  g->RemoveAllControls();
  if (mLayoutFunc)
    mLayoutFunc(g);
  SendCurrentParamValuesFromDelegate();
  g->SetAllControlsDirty();
}

// Falls back to the same name as LayoutEditor when there is no track title, so a rebuild and a
// title change agree.
void Ulvanto::ShowTrackTitle()
{
  if (iplug::IGraphics* g = GetUI())
    if (auto* title = ControlWithTag<iplug::ITextControl>(*g, kCtrlTagTitle))
      title->SetStr(mReadouts.mTrackTitle.GetLength() > 0 ? mReadouts.mTrackTitle.Get() : "ULVANTO");
}

// Meters take what has gathered in the taps since the last tick and reset it. Text readouts are
// compared with the text last shown, so an unchanged one costs no repaint.
void Ulvanto::IdleEditorReadouts()
{
  iplug::IGraphics* g = GetUI();
  if (!g)
    return;
  const int latency = GetLatency();
  const std::string status =
    "Ulvanto " + GetPluginVersionStr() + " \u00b7 " + std::to_string(latency) + " samples latency";
  if (status != mReadouts.mStatusText)
    if (auto* line = ControlWithTag<iplug::ITextControl>(*g, kCtrlTagStatus))
    {
      iplug::IText style = line->GetText();
      style.mFGColor = latency > 0 ? EditorPalette::kWarm : EditorPalette::kDim97;
      line->SetText(style);
      line->SetStr(status.c_str());
      // Stored only once the line was found, so that a missing control is tried again on the next
      // tick.
      mReadouts.mStatusText = status;
    }

  MeterTaps& taps = mChain.Taps();
  if (auto* in = ControlWithTag<OutputMeterControl>(*g, kCtrlTagMeterIn))
  {
    const int count = taps.inCount.exchange(0);
    const float meanSquare = MeanSquare(taps.inSumSq, count);
    in->UpdateLevels(taps.inPeak.exchange(0.f), meanSquare);
  }
  // Tags and taps are paired by index, so both arrays must keep the same order.
  const int reductionTags[4] = {kCtrlTagGlueLowGr, kCtrlTagGlueMidGr, kCtrlTagGlueHighGr, kCtrlTagLimiterGr};
  std::atomic<float>* reductionTaps[4] = {&taps.glueGr[0], &taps.glueGr[1], &taps.glueGr[2], &taps.limiterGr};
  for (int i = 0; i < 4; ++i)
    if (auto* meter = ControlWithTag<ReductionMeterControl>(*g, reductionTags[i]))
      meter->UpdateReduction(std::max(0.f, reductionTaps[i]->exchange(0.f)), kReductionReleaseDbPerSecond);
  if (auto* out = ControlWithTag<OutputMeterControl>(*g, kCtrlTagMeterOut))
  {
    const int count = taps.outCount.exchange(0);
    const float meanSquare = MeanSquare(taps.outSumSq, count);
    out->UpdateLevels(taps.outPeak.exchange(0.f), meanSquare);
  }

  if (auto* width = ControlWithTag<orvessa::controls::WidthReadoutControl>(*g, kCtrlTagWidthReadout))
    if (width->mChannelCountFunc)
      if (const int channels = width->mChannelCountFunc(); channels != width->mLastChannelCount)
      {
        width->mLastChannelCount = channels;
        width->SetDirty(false);
      }

  // Comparing the formatted text instead of the gain skips repaints for changes too small to show.
  const std::string levelMatch = orvessa::controls::FormatLevelMatchDb(orvessa::controls::GetLevelMatchGainDb{*this}());
  if (levelMatch != mReadouts.mLevelMatchText)
    if (iplug::IControl* c = g->GetControlWithTag(kCtrlTagLevelMatch))
    {
      c->SetDirty(false);
      mReadouts.mLevelMatchText = levelMatch;
    }

  // The mode's suffix is part of the comparison, so switching between integrated and short-term
  // repaints even when the number is the same.
  const std::string loudness =
    FormatLoudness(GetLoudnessReadout()) + (mReadouts.mLoudnessIntegrated ? "LUFS I" : "LUFS S");
  if (loudness != mReadouts.mLoudnessText)
    if (iplug::IControl* c = g->GetControlWithTag(kCtrlTagLoudness))
    {
      c->SetDirty(false);
      mReadouts.mLoudnessText = loudness;
    }
}

// Updates what depends on a parameter besides the controls bound to it: shades, readouts and the
// note.
void Ulvanto::ShowParamInEditor(int paramIdx)
{
  iplug::IGraphics* g = GetUI();
  if (!g)
    return;
  // Meaningful for the switches only; the Amount case doesn't use it.
  const bool on = Param(paramIdx) >= 0.5;
  auto dirty = [g](int tag) {
    if (iplug::IControl* c = g->GetControlWithTag(tag))
      c->SetDirty(false);
  };
  // The level-match readout predicts from every parameter.
  dirty(kCtrlTagLevelMatch);
  switch (paramIdx)
  {
  case kBypass:
    g->ForControlInGroup("bypass-shade", SetShadeVisible{on});
    break;
  case kWidthActive:
    g->ForControlInGroup("width-shade", SetShadeVisible{!on});
    dirty(kCtrlTagWidthReadout);
    break;
  case kAmount:
    dirty(kCtrlTagWidthReadout);
    break;
  case kLimiterActive:
    g->ForControlInGroup("limiter-shade", SetShadeVisible{!on});
    break;
  // The Hi-Quality pill asks IsTruePeakOn while its own parameter stays unchanged, so it has to be
  // repainted from here.
  case kLimiterTruePeak:
    dirty(kCtrlTagHiQuality);
    if (iplug::IControl* note = g->GetControlWithTag(kCtrlTagHeldByTruePeak))
      note->Hide(!on);
    break;
  default:
    break;
  }
}

void Ulvanto::ShowValueInControls(int paramIdx, double normalized)
{
  if (iplug::IGraphics* g = GetUI())
    g->ForControlWithParam(paramIdx, orvessa::controls::typed_value::PushTypedValueToControl{normalized});
}

// In short-term mode the call also records when the update count last changed, and that record
// decides whether the value is still current. With the last change at 0 ms, a call at 400 ms
// returns the level and one at 600 ms returns -150.
double Ulvanto::GetLoudnessReadout()
{
  if (mReadouts.mLoudnessIntegrated)
    return mChain.IntegratedLufs();
  const int64_t now = orvessa::controls::SteadyNowNs();
  // Tests for a different count, not a higher one, so a count that starts over is noticed too.
  if (const int count = mChain.LoudnessUpdateCount(); count != mReadouts.mLoudnessSeenCount)
  {
    mReadouts.mLoudnessSeenCount = count;
    mReadouts.mLoudnessSeenNs = now;
  }
  if (now - mReadouts.mLoudnessSeenNs > kShortTermStaleNs)
    return -150.0; // the host stopped processing, or nothing was fed
  return mChain.ShortTermLufs();
}
