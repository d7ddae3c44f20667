#pragma once
// The plug-in: one VST3 effect instance (processor and controller in one).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/IPlugVST3.h"
#include "framework/graphics/IGraphicsStructs.h"
#include "engine/ReaperHost.h"
#include "engine/Spine.h"
#include "engine/dsp/GlueProcessor.h"
#include "engine/dsp/LevelMatch.h"
#include "engine/dsp/Limiter.h"
#include "engine/dsp/LoudnessMeter.h"
#include "engine/dsp/ThreeBandEq.h"
#include "engine/UlvantoParams.h"
#include "presets/PresetFormat.h"
#include "updates/UpdateCheck.h"
#include "updates/UpdateScheduler.h"

class Ulvanto final : public iplug::IPlugVST3
{
public:
  // Lock-free meter exchange from the audio thread to the idle handler.
  struct MeterTaps
  {
    std::atomic<float> inPeak{0.f};
    std::atomic<float> glueGr[3]{{0.f}, {0.f}, {0.f}};
    std::atomic<float> limiterGr{0.f};
    std::atomic<float> outPeak{0.f};
    std::atomic<double> inSumSq{0.0};
    std::atomic<double> outSumSq{0.0};
    std::atomic<int> inCount{0};
    std::atomic<int> outCount{0};
  };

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
  // The level-match gain for a channel count (1 when Level Match is off).
  double LevelMatchGain(int channels) const;
  void OnUIOpen() override;
  void OnUIClose() override;
  bool ConstrainEditorResize(int& width, int& height) const override;
  void OnParentWindowResize(int width, int height) override;
  // The editor's window scale (its size over the design size, independent of the screen).
  void SetWindowScale(float scale);
  float GetWindowScale() const;
  void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override;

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
  // Whether the current preset differs from its snapshot.
  bool IsPresetModified() const { return mPresetModified; }

  // Message boxes go through the framework's ShowMessageBox while the editor is
  // open (mUIOpen); with it closed they show nothing and answer kNoResult.
  iplug::EMsgBoxResult ShowPresetMessage(const char* text, const char* caption, iplug::EMsgBoxType type);

  // Read by tests and the editor.
  const MeterTaps& GetMeterTaps() const { return mMeterTaps; }
  bool OutputGuardEnabled() const { return mOutputGuard.enabled; }
  int ColorTheme() const { return mColorTheme.load(std::memory_order_relaxed); }
  void SetUIOpenForTest(bool open) { mUIOpen.store(open); }

private:
  // A state chunk read but not yet applied.
  struct StateFields
  {
    int32_t accent = 0, width = 0, height = 0, modified = 0, count = 0;
    std::string name;
    std::vector<double> values;
    int end = -1;
  };
  enum class StateKind { kBare, kTagged, kDamaged };
  // Reads and checks a chunk from startPos, changing nothing. kBare: no tag, for the
  // framework's reader of bare values.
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
  void PrepareDsp48k();
  void StartUpdateService();
  void StopUpdateService();
  void InstallEditor();
  void ForgetReaperHost();
  void ResetDsp();
  void SilenceLimiterLookahead();
  void ProcessSubBlock(double* ch[2], int M, int W, int dryDelay, bool processing, bool limiterStage,
                       bool editorOpen, bool& bad, float& inPeak, double& inSum, float glueMax[3]);

public:
  // Members in declaration order.
  double mLinkThreshold = 0.0;
  double mLinkCeiling = -2.0;
  bool mLinkBusy = false;
  double mLimiterDry[2][256] = {};
  ThreeBandEq mEq;
  GlueProcessor mGlue;
  int mDspChannels = 0;
  Limiter mLimiter;
  Crossfade mLimiterFade;
  Crossfade mBypassFade;
  double mDelayedDry[2][256] = {};
  // The ring holds more than the longest look-ahead at any supported rate.
  static constexpr int kDryRingSize = 2048;
  double mDryRing[2][kDryRingSize] = {};
  int mDryRingPos = 0;
  GainRamp mGainRamp;
  std::atomic<bool> mLoadingPreset{false};
  int mLatencyReportHeld = 0; // UI thread
  GainRamp mLevelMatchRamp;
  std::string mLevelMatchText;
  double mLastSampleRate = 0.0;
  std::atomic<int> mLimiterLatency{72};
  std::atomic<bool> mLatencyChanged{false};
  std::atomic<bool> mDspResetRequested{false};
  int64_t mLastBlockEndNs = 0;
  int64_t mLastBlockFrames = 0;
  std::atomic<bool> mUIOpen{false};
  MeterTaps mMeterTaps;
  LoudnessMeter mLoudness;
  bool mLoudnessFeedOn = false;
  std::atomic<double> mShortTermLufs{-150.0};
  std::atomic<double> mIntegratedLufs{-150.0};
  std::atomic<bool> mLoudnessResetRequested{false};
  std::atomic<int> mLoudnessUpdateCount{0};
  int mLoudnessSeenCount = 0;
  int64_t mLoudnessSeenNs = 0;
  bool mLoudnessIntegrated = false;
  std::string mLoudnessText;
  std::atomic<int> mLastChannelCount{2};
  std::atomic<float> mScreenScale{1.f};
  mutable std::mutex mPresetMutex;
  std::string mCurrentPresetName;
  std::vector<double> mPresetSnapshot;
  // Atomic: the host may call the state functions from a thread other than the UI thread.
  std::atomic<bool> mPresetModified{false};
  std::atomic<bool> mPresetModifiedPending{false};
  std::atomic<bool> mRetakePresetSnapshot{false};
  std::optional<std::string> mPendingPresetSave;
  std::atomic<int> mStateEditorWidth{0};
  std::atomic<int> mStateEditorHeight{0};
  // A restored size that waits for the UI thread (the state came from another thread).
  std::atomic<bool> mStateEditorSizePending{false};
  OutputGuard mOutputGuard;
  std::shared_ptr<orvessa::updates::UpdateCheck> mUpdateCheck;
  orvessa::updates::UpdateScheduler mUpdateScheduler;
  std::atomic<int> mColorTheme{kThemeDawColor};
  std::atomic<bool> mRelayoutRequested{false};
  int mLastDawColor = -1;
  // Owned by the host; held from initialize to terminate.
  IReaperHostApplication* mReaperHost = nullptr;
  ReaperGetSetMediaTrackInfoString mGetSetMediaTrackInfo_String = nullptr;
  ReaperGetMediaTrackInfoValue mGetMediaTrackInfo_Value = nullptr;
  ReaperColorFromNative mColorFromNative = nullptr;
  iplug::WDL_String mTrackTitle;
  std::string mStatusText;
};

// Display functions of the parameters.
void FormatDb(double value, iplug::WDL_String& text);
void FormatPercent(double value, iplug::WDL_String& text);
void FormatSignedDb(double value, iplug::WDL_String& text);
// The loudness readout's number: "-inf" below -70 LUFS, U+2212 before negative values.
std::string FormatLoudness(double lufs);
