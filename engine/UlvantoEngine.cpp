#include "engine/Ulvanto.h"
#include "engine/EqTravelShape.h"

using iplug::IParam;

void Ulvanto::InitEqParams()
{
  const char* names[3] = {"EQ Low", "EQ Mid", "EQ High"};
  for (int b = 0; b < 3; ++b)
    GetParam(kEqLow + b)->InitDouble(names[b], 0., -EqTravelMaxDb(b), EqTravelMaxDb(b), 0.01, "", 0, "",
                                     EqTravelShape(b), IParam::kUnitDB, FormatSignedDb);
}

void Ulvanto::PrepareDsp48k() {}
void Ulvanto::StartUpdateService() {}
void Ulvanto::StopUpdateService() {}
void Ulvanto::InstallEditor() {}

bool Ulvanto::EditorLogicalSize(int32_t&, int32_t&) const { return false; }

void Ulvanto::OnUIOpen() { mUIOpen.store(true); }
void Ulvanto::OnUIClose() { mUIOpen.store(false); }
void Ulvanto::OnParamChangeUI(int, iplug::EParamSource) {}

void Ulvanto::OnIdle()
{
  if (GetHostBypass())
    mDspResetRequested.store(true);
  if (mLatencyChanged.exchange(false))
    IPlugVST3::SetLatency(GetLatency());
  if (mPendingPresetSave)
  {
    std::string name = std::move(*mPendingPresetSave);
    mPendingPresetSave.reset();
    SaveUserPreset(name, true);
  }
  UpdatePresetModified();
}
