#pragma once
// IPlugVST3: one object that is the VST3 component, audio processor and edit
// controller of one plug-in instance.
#include <atomic>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include "framework/IPlugPluginBase.h"
#include "framework/IPlugProcessor.h"
#include "framework/platform/Timer.h"
#include "framework/IPlugRefCount.h"
#include "framework/vst3/IPlugVST3Handles.h"

// Marks the audio entry point for the real-time sanitizer, where the compiler has it.
#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define IPLUG_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef IPLUG_NONBLOCKING
#define IPLUG_NONBLOCKING
#endif

namespace iplug {

// ID of the host bypass parameter, after the plug-in's own parameters' IDs (0..n-1).
constexpr Steinberg::Vst::ParamID kHostBypassParamId = 1000;

// Track information from the host's channel context.
struct ChannelContext
{
  std::string name; // UTF-8
  int index = -1;
  int color = 0; // ARGB, 0 when none
  bool valid = false;
};

// Builds the editor's VST3 view for a delegate; installed by the editor's code (the
// graphics' VST3 side supplies one), so the adaptor does not depend on graphics. The
// view holds `owner` (addRef) for its whole life and releases it last: that keeps
// the plug-in alive under it and marks the instance's one editor as taken.
using ViewFactory = Steinberg::IPlugView* (*)(IEditorDelegate& delegate, Steinberg::FUnknown* owner);

class IPlugVST3 : public iplug::IPluginBase,
                  public IPlugProcessor,
                  public Steinberg::Vst::IComponent,
                  public Steinberg::Vst::IAudioProcessor,
                  public Steinberg::Vst::IEditController,
                  public Steinberg::Vst::ChannelContext::IInfoListener,
                  public Steinberg::Vst::IProcessContextRequirements
{
public:
  IPlugVST3(const InstanceInfo& info, const Config& config);
  ~IPlugVST3() override;

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPluginBase (VST3)
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API terminate() override;

  // IComponent
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                           Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                               Steinberg::Vst::RoutingInfo& outInfo) override;
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  // Component and controller state are one and the same here.
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  // IAudioProcessor
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arr) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) IPLUG_NONBLOCKING override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  // IEditController
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::int32 PLUGIN_API getParameterCount() override;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                   Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // IInfoListener
  Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

  // IProcessContextRequirements: the processing needs nothing of the process context.
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

  // Host-informing path (UI thread).
  void BeginInformHostOfParamChange(int paramIdx);
  void InformHostOfParamChange(int paramIdx, double normalizedValue);
  void EndInformHostOfParamChange(int paramIdx);
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override { BeginInformHostOfParamChange(paramIdx); }
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override { EndInformHostOfParamChange(paramIdx); }
  bool PopupHostContextMenuForParam(PlugViewHandle* view, int paramIdx, float x, float y) override;
  void OnPlugFrame(PlugFrameHandle* frame) override;

  void SetViewFactory(ViewFactory factory) { mViewFactory = factory; }

  // Also asks the host to restart with the new latency (UI thread).
  void SetLatency(int samples) override;

  ChannelContext GetChannelContext() const;
  Steinberg::FUnknown* GetHostContext() const { return mHostContext; }
  Steinberg::Vst::IComponentHandler* GetComponentHandler() const { return mComponentHandler; }
  // Runs one idle tick: host parameter changes for the UI side, then OnIdle. The
  // 20 ms timer calls it; hosts without a run loop never do.
  void OnIdleTick();
#if defined(_WIN32)
  bool HasIdleTimer() const { return mIdleTimer != nullptr; }
#else
  bool HasIdleTimer() const { return mIdleRunLoop != nullptr; }
#endif

private:
  class ViewOwner;
#if !defined(_WIN32)
  class IdleTimer;
  void StartIdleTimer(Steinberg::Linux::IRunLoop* runLoop);
#endif
  void StopIdleTimer();
  void QueueParamForUI(int paramIdx);
  bool ReadState(Steinberg::IBStream* state, IByteChunk& chunk);

  iplug::RefCount mRefCount;
  Steinberg::FUnknown* mHostContext = nullptr;
  ViewFactory mViewFactory = nullptr;
  std::atomic<bool> mEditorViewExists{false}; // createView offers one view at a time
  Steinberg::Vst::IComponentHandler* mComponentHandler = nullptr;
  std::vector<int> mEditNesting;
  int mNumChannels = 2; // 1 or 2, same on both buses
  bool mSetupDone = false;
  bool mActive = false;
  Steinberg::int32 mSampleSize = Steinberg::Vst::kSample32;
  std::array<std::vector<sample>, 2> mInScratch, mOutScratch;

  // Host parameter changes seen on the audio thread, handed to the UI thread.
  static constexpr int kUIQueueSize = 1024;
  std::array<std::atomic<int>, kUIQueueSize> mUIQueue{};
  std::atomic<unsigned> mUIQueueWrite{0};
  std::atomic<unsigned> mUIQueueRead{0};
  std::atomic<bool> mUIQueueOverflow{false};

  mutable std::mutex mChannelContextMutex;
  ChannelContext mChannelContext;

#if defined(_WIN32)
  std::unique_ptr<platform::Timer> mIdleTimer;
#else
  IdleTimer* mIdleTimer = nullptr;
  Steinberg::Linux::IRunLoop* mIdleRunLoop = nullptr;
#endif
};

} // namespace iplug
