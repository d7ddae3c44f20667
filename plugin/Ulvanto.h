#pragma once
// The plug-in: one VST3 effect instance (processor and controller in one).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/vst3/IPlugVST3.h"
#include "framework/graphics/structs/IGraphicsStructs.h"
#include "framework/platform/Platform.h"
#include "plugin/EditorReadouts.h"
#include "plugin/HostTrack.h"
#include "plugin/PresetSession.h"
#include "chain/AudioChain.h"
#include "editor/size/EditorWindow.h"
#include "plugin/UlvantoParams.h"
#include "presets/PresetFormat.h"
#include "updates/UpdateCheck.h"
#include "updates/UpdateScheduler.h"

class Ulvanto final : public iplug::IPlugVST3
{
public:
  // Lock-free meter exchange from the audio thread to the idle handler (the chain's).
  using MeterTaps = ::MeterTaps;

  explicit Ulvanto(const iplug::InstanceInfo& info);
  ~Ulvanto() override;

  static iplug::Config MakeConfig();

  // VST3: looks REAPER's extension up before the framework's own initialisation.
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  // Lets go of REAPER's extension with the rest of the host context.
  Steinberg::tresult PLUGIN_API terminate() override;

  // Host track information (UI thread): through REAPER's extension, else the VST3
  // channel context. The colour is 0xRRGGBB, -1 when the host gives none; the title
  // "#3: Bass" or "#3", empty when the host names no track.
  int LookUpHostTrackColor() const;
  std::string LookUpTrackTitle() const;
  // The accent colour of the current theme, the track colour kept within a luma range.
  iplug::IColor ResolveAccentColor(int alpha) const;

  // Framework hooks.
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
  int MeasureState(const iplug::IByteChunk& chunk, int startPos) const override;
  void OnRestoreState() override;
  void OnIdle() override;
  // Reports a changed latency to the host at once (UI thread).
  void OnParamChangesDoneUI() override;
  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;
  void OnReset() override;

  // The limiter's settings from the current parameter values (any thread).
  LimiterSettings GetLimiterSettings() const;
  // The latency for the current parameter values at the prepared rate (any thread).
  int LatencyForParams() const;
  // The parameter values the level-match model needs (any thread).
  ParamSnapshot TakeParamSnapshot() const;
  // The level-match gain for a channel count (1 when Level Match is off; any thread).
  double LevelMatchGain(int channels) const;
  // Everything the audio chain takes from the parameters (any thread).
  ChainSettings TakeChainSettings() const;
  void OnUIOpen() override;
  void OnUIClose() override;
  bool ConstrainEditorResize(int& width, int& height) const override;
  void FitEditorToScreen(int& width, int& height, int workWidth, int workHeight) const override;
  void OnParentWindowResize(int width, int height) override;
  // The editor's window scale (its size over the design size, independent of the screen).
  void SetWindowScale(float scale);
  float GetWindowScale() const;
  void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override;
  // Limiter Link: the partner of an edited threshold or ceiling moves by the same dB,
  // the move cut short so that both stay in range (UI thread).
  void ApplyLimiterLink(int paramIdx);
  // The loudness the readout shows: the integrated value, or the short-term one while
  // the audio thread published one within the last 500 ms, else -150 (UI thread).
  double GetLoudnessReadout();
  // Shows a normalised value in an open editor's controls of a parameter without sending it back.
  void ShowValueInControls(int paramIdx, double normalized);

  // Presets (UI thread). CurrentPresetName, SnapshotParamValues, ResetPresetBaseline and
  // ShowPresetMessage are in Ulvanto.cpp; the other preset operations in UlvantoPresets.cpp.
  std::string UserPresetFolder() const;
  std::vector<orvessa::presets::PresetEntry> ListUserPresets() const;
  void RequestPresetSave(std::string name);
  void SaveUserPreset(const std::string& name, bool confirm);
  void LoadUserPreset(const orvessa::presets::PresetEntry& entry);
  void DeleteUserPreset(const orvessa::presets::PresetEntry& entry);
  std::string CurrentPresetName() const;
  std::vector<double> SnapshotParamValues() const;
  void ResetPresetBaseline();
  void UpdatePresetModified();
  // The current preset counts as modified: changed since its snapshot, or a
  // modified mark waiting for the next snapshot (a restored state, a failed save).
  bool IsPresetModified() const { return mPresets.IsModified(); }
  // The accent colour index (0..5; others become 0); a change asks the idle
  // handler to rebuild the editor.
  void SetColorTheme(int theme);
  // Marks every control of the open editor for a redraw.
  void RedrawEditor();

  // Message boxes go through the framework's ShowMessageBox while the editor is
  // open (the editor window's mUIOpen); with it closed they show nothing and answer kNoResult. One at
  // a time: while a box waits (its loop may run the idle tick, and the host may
  // even open another editor meanwhile) a second one is not shown and answers
  // kNoResult.
  iplug::EMsgBoxResult ShowPresetMessage(const char* text, const char* caption, iplug::EMsgBoxType type);

  // Read by tests and the editor.
  const MeterTaps& GetMeterTaps() const { return mChain.Taps(); }
  bool OutputGuardEnabled() const { return mChain.OutputGuardEnabled(); }
  AudioChain& Chain() { return mChain; }
  const AudioChain& Chain() const { return mChain; }
  int ColorTheme() const { return mColorTheme.load(std::memory_order_relaxed); }
  // The editor's last texts and the loudness mode (UI thread).
  EditorReadouts& Readouts() { return mReadouts; }
  // Limiter Link measures its next move from the current threshold and ceiling (UI thread).
  void RememberLimiterLinkPair();
  void SetUIOpenForTest(bool open) { mEditorWindow.SetUIOpen(open); }
  // The update check the update pill reads (shared with the scheduler's tick).
  orvessa::updates::UpdateCheck* GetUpdateCheck() const { return mUpdateCheck.get(); }

private:
  friend struct UlvantoTestAccess;

  // A state chunk read but not yet applied.
  struct StateFields
  {
    int32_t accent = 0, width = 0, height = 0, modified = 0, count = 0;
    std::string name;
    std::vector<double> values;
    int end = -1;
  };
  enum class StateKind
  {
    kBare,
    kTagged,
    kDamaged
  };
  // Reads and checks a chunk from startPos, changing nothing. kBare: no tag, for the
  // framework's reader of bare values; kDamaged also for the tag of a later format.
  StateKind ParseState(const iplug::IByteChunk& chunk, int startPos, StateFields& fields) const;
  // Applies the restored editor size to a closed editor (UI thread).
  void ApplyStateEditorSize();
  // Tells the host a changed latency unless a preset load holds the report back (UI thread).
  void ReportLatency();
  // A parameter's current plain value (index always in range).
  double Param(int idx) const { return mParams[static_cast<size_t>(idx)]->Value(); }
  void SaveUserPresetImpl(const std::string& name, bool confirm);
  void LoadUserPresetImpl(const orvessa::presets::PresetEntry& entry);
  void DeleteUserPresetImpl(const orvessa::presets::PresetEntry& entry);
  void InitEqParams();
  void StartUpdateService();
  void StopUpdateService();
  void InstallEditor();
  // The editor's side of the idle tick and of a parameter change; nothing without an editor.
  void IdleEditorFrame();
  void ShowTrackTitle();
  void IdleEditorReadouts();
  void ShowParamInEditor(int paramIdx);

  // The pause rule needs a few milliseconds' resolution against its 200 ms threshold:
  // the platform's coarse clock, read twice a block, costs a fraction of the fine one.
  AudioChain mChain{&iplug::platform::CoarseMonotonicNs};
  PresetSession mPresets;
  HostTrack mHostTrack;
  EditorReadouts mReadouts;

  // Members in declaration order.
  double mLinkThreshold = 0.0;
  double mLinkCeiling = -2.0;
  bool mLinkBusy = false;
  int mLatencyReportHeld = 0; // UI thread
  std::atomic<bool> mLatencyChanged{false};
  // The editor window: its size rules, the cached screen scale and the open flag.
  EditorWindow mEditorWindow{*this};
  int mMessageBoxesOpen = 0; // UI thread
  std::atomic<int> mStateEditorWidth{0};
  std::atomic<int> mStateEditorHeight{0};
  // A restored size that waits for the UI thread (the state came from another thread).
  std::atomic<bool> mStateEditorSizePending{false};
  std::shared_ptr<orvessa::updates::UpdateCheck> mUpdateCheck;
  orvessa::updates::UpdateScheduler mUpdateScheduler;
  std::atomic<int> mColorTheme{kThemeDawColor};
  std::atomic<bool> mRelayoutRequested{false};
  int mLastDawColor = -1;
};

// Display functions of the parameters.
void FormatDb(double value, iplug::WDL_String& text);
void FormatPercent(double value, iplug::WDL_String& text);
void FormatSignedDb(double value, iplug::WDL_String& text);
