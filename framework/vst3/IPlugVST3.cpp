/*
 * Connects one plug-in instance to a VST3 host, serving as component, processor and controller in
 * a single reference-counted object. Host parameter changes arrive in process, are applied on the
 * audio thread, and their indices pass through a ring buffer that OnIdleTick drains on the UI
 * thread. Edits from the UI go the other way, through the component handler, bracketed by begin
 * and end calls. setupProcessing has to succeed before process does any work, since it allocates
 * the buffers for 32-bit audio. terminate and the destructor both stop the idle timer and drop the
 * host's interfaces, so either may come first or alone.
 */
#include "framework/vst3/IPlugVST3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include "framework/platform/Utf8.h"
#include "framework/IPlugRefCount.h"
#include "framework/IPlugSampleConversion.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug {

namespace {
// Upper bound for a state read from the host, 1,048,576 bytes; ReadState gives up once a stream
// delivers more.
constexpr int kMaxStateBytes = 1 << 20;

// Mono and stereo are the only layouts the two-channel scratch buffers and pointer arrays in
// process have room for.
bool IsSupportedArrangement(SpeakerArrangement a) { return a == SpeakerArr::kMono || a == SpeakerArr::kStereo; }
} // namespace

// What an editor view holds of its plug-in: a reference, so the plug-in outlives the
// view in any release order, and the instance's one editor until the view is gone.
class IPlugVST3::ViewOwner final : public FUnknown
{
public:
  // Creating the owner already takes the editor slot, before the view exists; createView relies on
  // that.
  explicit ViewOwner(IPlugVST3& plug) : mPlug(plug)
  {
    mPlug.addRef();
    mPlug.mEditorViewExists.store(true);
  }
  ~ViewOwner()
  {
    // The flag is cleared before the release because the release may destroy the plug-in and the
    // flag with it.
    mPlug.mEditorViewExists.store(false);
    mPlug.release(); // may be the last reference
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (!obj)
      return kInvalidArgument;
    *obj = nullptr;
    // Views use the owner for its lifetime alone, so it answers to FUnknown and nothing else.
    if (!FUnknownPrivate::iidEqual(iid, FUnknown::iid))
      return kNoInterface;
    addRef();
    *obj = static_cast<FUnknown*>(this);
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return mRefs.AddRef(); }
  uint32 PLUGIN_API release() override { return mRefs.Release(this); }

private:
  IPlugVST3& mPlug;
  iplug::RefCount mRefs;
};

#if !defined(_WIN32)
// 20 ms idle timer on the host's run loop (UI thread). The host holds it as long as
// it likes and may deliver a tick it queued before the plug-in unregistered it: the
// plug-in detaches it when it stops the timer.
class IPlugVST3::IdleTimer final : public Linux::ITimerHandler
{
public:
  explicit IdleTimer(IPlugVST3& plug) : mPlug(&plug) {}
  // After this a late tick finds a null pointer and does nothing, even though the host may still
  // hold the timer object.
  void Detach() { mPlug = nullptr; }
  void PLUGIN_API onTimer() override
  {
    if (mPlug)
      mPlug->OnIdleTick();
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = static_cast<Linux::ITimerHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return mRefs.AddRef(); }
  uint32 PLUGIN_API release() override { return mRefs.Release(this); }

private:
  // A plain pointer without a reference: a counted one would let a timer held by the host keep the
  // plug-in alive. StopIdleTimer therefore has to detach it before the plug-in goes.
  IPlugVST3* mPlug;
  iplug::RefCount mRefs;
};
#endif

// One nesting counter per parameter, all at zero. A negative parameter count is taken as 0,
// because cast to size_t it would ask for an enormous vector.
IPlugVST3::IPlugVST3(const InstanceInfo&, const Config& config)
    : iplug::IPluginBase(config), IPlugProcessor(config),
      mEditNesting(static_cast<size_t>(config.nParams > 0 ? config.nParams : 0), 0)
{
  for (auto& q : mUIQueue)
    q.store(0, std::memory_order_relaxed);
}

IPlugVST3::~IPlugVST3()
{
  // The timer goes first, since its ticks call into this object. After a terminate the pointers
  // below are already null, so nothing is released twice.
  StopIdleTimer();
  if (mComponentHandler)
    mComponentHandler->release();
  if (mHostContext)
    mHostContext->release();
}

tresult PLUGIN_API IPlugVST3::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  // A pointer handed out carries its own reference, which the caller must release.
  auto give = [&](void* p) {
    addRef();
    *obj = p;
    return kResultOk;
  };
  // FUnknown is inherited through several interfaces, so a plain cast to it would be ambiguous. It
  // is answered through IComponent each time, which gives the host one stable pointer to compare
  // for identity. The static_casts in each branch matter too: every interface sits at its own
  // address inside the object, and a void pointer to the wrong one would call the wrong functions.
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Steinberg::IPluginBase::iid) ||
      FUnknownPrivate::iidEqual(iid, IComponent::iid))
    return give(static_cast<IComponent*>(this));
  if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid))
    return give(static_cast<IAudioProcessor*>(this));
  if (FUnknownPrivate::iidEqual(iid, IEditController::iid))
    return give(static_cast<IEditController*>(this));
  if (FUnknownPrivate::iidEqual(iid, Vst::ChannelContext::IInfoListener::iid))
    return give(static_cast<Vst::ChannelContext::IInfoListener*>(this));
  if (FUnknownPrivate::iidEqual(iid, IProcessContextRequirements::iid))
    return give(static_cast<IProcessContextRequirements*>(this));
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API IPlugVST3::addRef() { return mRefCount.AddRef(); }

uint32 PLUGIN_API IPlugVST3::release() { return mRefCount.Release(this); }

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  // A second initialize while a context is held is refused; terminate clears the context and so
  // allows a new one.
  if (mHostContext)
    return kResultFalse;
  // setState and setParamNormalized ask IsUIThread later to choose between updating the UI at once
  // and leaving it to a tick, so this has to be settled before either is called.
  TakeCurrentThreadAsUIThread();
  mHostContext = context;
#if defined(_WIN32)
  if (mHostContext)
    mHostContext->addRef();
  // The host initialises on its UI thread; the timer runs from that thread's messages.
  if (!mIdleTimer)
    mIdleTimer = platform::CreateTimer([this] { OnIdleTick(); }, 20);
#else
  if (mHostContext)
  {
    mHostContext->addRef();
    Linux::IRunLoop* runLoop = nullptr;
    // A host context need not offer a run loop. Without one no timer starts here, and OnPlugFrame
    // tries again with the editor's frame.
    if (mHostContext->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) == kResultOk && runLoop)
    {
      StartIdleTimer(runLoop);
      // StartIdleTimer took a reference of its own if it kept the loop; this drops the one from
      // queryInterface.
      runLoop->release();
    }
  }
#endif
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  // Stopped while the host context is still held, and before the handler that UI code run by a
  // tick might use is released.
  StopIdleTimer();
  if (mComponentHandler)
  {
    mComponentHandler->release();
    // Nulling the pointer keeps the destructor from releasing it again and makes later edits skip
    // the host.
    mComponentHandler = nullptr;
  }
  if (mHostContext)
  {
    mHostContext->release();
    mHostContext = nullptr;
  }
  return kResultOk;
}

#if defined(_WIN32)
// Runs from both terminate and the destructor; resetting an empty pointer the second time does
// nothing.
void IPlugVST3::StopIdleTimer() { mIdleTimer.reset(); }

// The timer made in initialize needs no run loop, so the frame has nothing to add here.
void IPlugVST3::OnPlugFrame(PlugFrameHandle*) {}
#else
void IPlugVST3::StartIdleTimer(Linux::IRunLoop* runLoop)
{
  // The first run loop wins: a timer that is already registered stays where it is.
  if (mIdleRunLoop || !runLoop)
    return;
  auto* timer = new IdleTimer(*this);
  // On refusal the creation reference is given back and mIdleRunLoop stays null, so a later frame
  // can still supply a working loop.
  if (runLoop->registerTimer(timer, 20) != kResultOk)
  {
    timer->release();
    return;
  }
  runLoop->addRef();
  mIdleRunLoop = runLoop;
  // The creation reference of the timer now belongs to this member, and StopIdleTimer gives it
  // back.
  mIdleTimer = timer;
}

void IPlugVST3::StopIdleTimer()
{
  // Unregister, detach, release, in that order: the host needs a live timer object to unregister,
  // and Detach needs the reference still held here. The run loop is released after its last use.
  if (mIdleRunLoop && mIdleTimer)
    mIdleRunLoop->unregisterTimer(mIdleTimer);
  if (mIdleTimer)
  {
    mIdleTimer->Detach();
    mIdleTimer->release();
  }
  if (mIdleRunLoop)
    mIdleRunLoop->release();
  // With both pointers null a repeated call falls through every test, and StartIdleTimer may
  // register anew.
  mIdleTimer = nullptr;
  mIdleRunLoop = nullptr;
}

void IPlugVST3::OnPlugFrame(PlugFrameHandle* handle)
{
  IPlugFrame* frame = ToPlugFrame(handle);
  // Nothing to look for once a loop is in use, whether it came from the host context or from an
  // earlier frame.
  if (!frame || mIdleRunLoop)
    return;
  Linux::IRunLoop* runLoop = nullptr;
  if (frame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) == kResultOk && runLoop)
  {
    // The frame's run loop belongs to the host and outlives the view.
    StartIdleTimer(runLoop);
    runLoop->release();
  }
}
#endif

void IPlugVST3::OnIdleTick()
{
  RunPendingUIRefresh();
  // The flag is cleared before the parameters are read. An overflow that happens during the loop
  // below sets it again and is handled on the next tick instead of being lost.
  if (mUIQueueOverflow.exchange(false))
  {
    // Queued indices are dropped because every parameter is refreshed right after. Anything queued
    // from here on is still delivered below.
    mUIQueueRead.store(mUIQueueWrite.load(std::memory_order_acquire), std::memory_order_release);
    for (int i = 0; i < NParams(); ++i)
    {
      OnParamChangeUI(i, kHost);
      if (mParamToUIFunc)
        mParamToUIFunc(i, GetParam(i)->GetNormalized());
    }
  }
  unsigned r = mUIQueueRead.load(std::memory_order_relaxed);
  // Acquire pairs with the release in QueueParamForUI, so the slots up to w are filled when they
  // are read. Entries added after this load wait for the next tick, which bounds the loop.
  const unsigned w = mUIQueueWrite.load(std::memory_order_acquire);
  while (r != w)
  {
    const int idx = mUIQueue[r % kUIQueueSize].load(std::memory_order_relaxed);
    ++r;
    // The slot is given back only after its index was copied out; earlier, the audio thread could
    // overwrite it. The callbacks run afterwards and do not hold the slot.
    mUIQueueRead.store(r, std::memory_order_release);
    if (idx >= 0 && idx < NParams())
    {
      OnParamChangeUI(idx, kHost);
      // The queue carries indices, not values: the UI gets the value current now. If a parameter
      // was queued three times since the last tick, it is reported three times with the newest
      // value.
      if (mParamToUIFunc)
        mParamToUIFunc(idx, GetParam(idx)->GetNormalized());
    }
  }
  OnIdle();
}

// Producer side of the ring, called from process. It neither locks nor allocates, and it relies on
// a single producer, since the write index is loaded and stored in separate steps.
void IPlugVST3::QueueParamForUI(int paramIdx)
{
  const unsigned w = mUIQueueWrite.load(std::memory_order_relaxed);
  // Both indices run on without being reduced, so their unsigned difference is the fill level even
  // after they wrap. With write at 1030 and read at 6 the difference is 1024 and the queue is
  // full; with write at 2 and read at 4294967290 it is 8.
  if (w - mUIQueueRead.load(std::memory_order_acquire) >= static_cast<unsigned>(kUIQueueSize))
  {
    mUIQueueOverflow.store(true);
    return;
  }
  // The slot is filled before the index is published. Index 1030 lands in slot 6; because 1024
  // divides the range of a 32-bit unsigned, slots stay in sequence when the index wraps.
  mUIQueue[w % kUIQueueSize].store(paramIdx, std::memory_order_relaxed);
  mUIQueueWrite.store(w + 1, std::memory_order_release);
}

// --- IComponent ---

tresult PLUGIN_API IPlugVST3::getControllerClassId(TUID) { return kNotImplemented; }
tresult PLUGIN_API IPlugVST3::setIoMode(IoMode) { return kResultOk; }

// One audio bus in each direction and no event bus.
int32 PLUGIN_API IPlugVST3::getBusCount(MediaType type, BusDirection) { return type == kAudio ? 1 : 0; }

tresult PLUGIN_API IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
  if (type != kAudio || index != 0)
    return kInvalidArgument;
  bus.mediaType = kAudio;
  bus.direction = dir;
  bus.channelCount = mNumChannels;
  // 128 is the length in UTF-16 units of the SDK's String128, terminator included; the parameter
  // strings below use the same bound.
  platform::CopyUtf8ToUtf16(dir == kInput ? "Input" : "Output", reinterpret_cast<char16_t*>(bus.name), 128);
  bus.busType = kMain;
  bus.flags = BusInfo::kDefaultActive;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API IPlugVST3::activateBus(MediaType type, BusDirection, int32 index, TBool)
{
  return type == kAudio && index == 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3::setActive(TBool state)
{
  mActive = state != 0;
  // Done on activation only, so that audio held from an earlier run does not come out at the start
  // of a new one.
  if (mActive)
    ClearBypassDelay();
  return kResultOk;
}

bool IPlugVST3::ReadState(IBStream* state, IByteChunk& chunk)
{
  if (!state)
    return false;
  char buf[128];
  for (;;)
  {
    int32 numRead = 0;
    // A failed read ends the loop just like the end of the stream. Whether the bytes gathered make
    // a complete state is left to the checks in setState.
    if (state->read(buf, sizeof buf, &numRead) != kResultOk || numRead <= 0)
      break;
    // A stream may claim more than it was asked for; never read past the buffer.
    numRead = std::min<int32>(numRead, static_cast<int32>(sizeof buf));
    chunk.PutBytes(buf, numRead);
    // Tested after each piece of at most 128 bytes, so the chunk passes the limit by less than one
    // piece before it is refused; exactly kMaxStateBytes is accepted.
    if (chunk.Size() > kMaxStateBytes)
      return false;
  }
  return true;
}

tresult PLUGIN_API IPlugVST3::setState(IBStream* state)
{
  IByteChunk chunk;
  if (!ReadState(state, chunk))
    return kResultFalse;
  // The whole state (values and the bypass flag after them) is checked before any of
  // it is applied: the audio thread must never hear a state that is then refused.
  const int pos = MeasureState(chunk, 0);
  int32_t bypass = 0;
  // The order of the conditions carries the rule above: the bypass flag is read from the position
  // MeasureState found before UnserializeState, the one step that applies values, gets to run.
  // Bytes after the flag are ignored.
  if (pos < 0 || chunk.Get(&bypass, pos) < 0 || UnserializeState(chunk, 0) != pos)
    return kResultFalse;
  SetHostBypass(bypass != 0);
  // The restore callbacks touch the UI, so on another thread only a refresh is requested, which
  // OnIdleTick carries out.
  if (IsUIThread())
  {
    OnRestoreState();
    OnParamChangesDoneUI();
  }
  else
    RequestUIRefresh();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getState(IBStream* state)
{
  if (!state)
    return kInvalidArgument;
  IByteChunk chunk;
  if (!SerializeState(chunk))
    return kResultFalse;
  // The flag is stored as a 32-bit integer directly after the serialized values, where setState
  // looks for it.
  const int32_t bypass = GetHostBypass() ? 1 : 0;
  chunk.Put(&bypass);
  int32 written = 0;
  // A short write counts as a failure, since the host would otherwise keep a state that cannot be
  // restored.
  if (state->write(chunk.GetData(), chunk.Size(), &written) != kResultOk || written != chunk.Size())
    return kResultFalse;
  return kResultOk;
}

// --- IAudioProcessor ---

tresult PLUGIN_API IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts)
{
  if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
    return kResultFalse;
  // Input and output must have the same layout; mono in with stereo out is refused, and the
  // previous layout stays in force.
  if (!IsSupportedArrangement(inputs[0]) || inputs[0] != outputs[0])
    return kResultFalse;
  // getBusInfo and getBusArrangement report from this count, so the host sees the layout it just
  // set.
  mNumChannels = SpeakerArr::getChannelCount(inputs[0]);
  SetChannelsConnected(mNumChannels, mNumChannels);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arr)
{
  if (index != 0)
    return kInvalidArgument;
  arr = mNumChannels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 size)
{
  return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples() { return static_cast<uint32>(GetLatency()); }

tresult PLUGIN_API IPlugVST3::setupProcessing(ProcessSetup& setup)
{
  // Written as a negated comparison so that NaN is refused as well: NaN > 0.0 is false. Infinity
  // passes that test and is caught by isfinite.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue || !(setup.sampleRate > 0.0) ||
      !std::isfinite(setup.sampleRate) || setup.maxSamplesPerBlock <= 0 || setup.maxSamplesPerBlock > kMaxBlockFrames)
    return kResultFalse;
  // Everything is allocated before anything changes: a refusal keeps the previous set-up.
  std::array<std::vector<sample>, 2> in, out;
  try
  {
    for (auto* set : {&in, &out})
      for (auto& ch : *set)
        ch.assign(static_cast<size_t>(setup.maxSamplesPerBlock), 0.0);
  }
  catch (const std::exception&)
  {
    return kResultFalse;
  }
  // This can fail too, so it comes before the first member is changed.
  if (!PrepareHostBypass(setup.maxSamplesPerBlock))
    return kResultFalse;
  // Swapping vectors cannot throw, so from here on the set-up completes.
  mInScratch.swap(in);
  mOutScratch.swap(out);
  mSampleSize = setup.symbolicSampleSize;
  SetSampleRate(setup.sampleRate);
  SetBlockSize(setup.maxSamplesPerBlock);
  SetRenderingOffline(setup.processMode == kOffline);
  mSetupDone = true;
  // Last, so that the reset sees the new sample rate and block size.
  OnReset();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool state)
{
  // Resets when processing stops, so the next start does not continue from old signal history.
  if (!state)
    OnReset();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::process(ProcessData& data) IPLUG_NONBLOCKING
{
  if (!mSetupDone)
    return kNotInitialized;

  // Each block carries its own process mode, so it is taken again here and not only at set-up.
  SetRenderingOffline(data.processMode == kOffline);

  if (IParameterChanges* changes = data.inputParameterChanges)
  {
    const int32 n = changes->getParameterCount();
    for (int32 i = 0; i < n; ++i)
    {
      IParamValueQueue* q = changes->getParameterData(i);
      if (!q)
        continue;
      const int32 points = q->getPointCount();
      int32 offset = 0;
      ParamValue value = 0;
      // Only the last point of each queue is used. With points at offsets 0, 32 and 100 the value
      // at 100 is set before any audio of this block is rendered; the offset is merely passed on
      // to OnParamChange.
      if (points <= 0 || q->getPoint(points - 1, offset, value) != kResultOk)
        continue;
      const ParamID id = q->getParameterId();
      if (id == kHostBypassParamId)
      {
        SetHostBypass(value >= 0.5);
        continue;
      }
      // Unknown IDs are skipped without failing the block.
      if (id >= static_cast<ParamID>(NParams()))
        continue;
      const int idx = static_cast<int>(id);
      GetParam(idx)->SetNormalized(value);
      OnParamChange(idx, kHost, offset);
      // Queued after the value is set, so a tick that reads the index finds this value or a newer
      // one.
      QueueParamForUI(idx);
    }
  }

  const int nFrames = data.numSamples;
  // Comes after the parameters on purpose: hosts may call with no samples or no buses just to
  // deliver parameter changes.
  if (nFrames <= 0 || data.numOutputs < 1 || !data.outputs)
    return kResultOk;

  AudioBusBuffers& outBus = data.outputs[0];
  // Capped at two, the size of the pointer arrays below. A missing input bus counts as zero
  // channels and is not an error.
  const int nOut = std::min<int>(outBus.numChannels, 2);
  const int nIn = data.numInputs >= 1 && data.inputs ? std::min<int>(data.inputs[0].numChannels, 2) : 0;
  SetChannelsConnected(nIn, nOut);
  // Every buffer pointer the block uses must be there; a host that sends fewer is refused.
  const AudioBusBuffers* inBus = nIn > 0 ? &data.inputs[0] : nullptr;
  const bool f64 = data.symbolicSampleSize == kSample64;
  auto channelsOk = [f64](const AudioBusBuffers* bus, int n) {
    if (n == 0)
      return true;
    // The two buffer pointers share storage in a union, so the sample size decides which one may
    // be looked at.
    if (!bus || (f64 ? !bus->channelBuffers64 : !bus->channelBuffers32))
      return false;
    for (int c = 0; c < n; ++c)
      if (f64 ? !bus->channelBuffers64[c] : !bus->channelBuffers32[c])
        return false;
    return true;
  };
  if (!channelsOk(inBus, nIn) || !channelsOk(&outBus, nOut))
    return kResultFalse;

  if (f64)
  {
    sample* in[2] = {nullptr, nullptr};
    sample* out[2] = {nullptr, nullptr};
    for (int c = 0; c < nIn; ++c)
      in[c] = inBus->channelBuffers64[c];
    for (int c = 0; c < nOut; ++c)
      out[c] = outBus.channelBuffers64[c];
    // 64-bit buffers already have the type of sample, so the block works directly on the host's
    // memory, without copying or slicing.
    RunBlock(in, nIn, out, nOut, nFrames);
  }
  else
  {
    // At least 1, because setupProcessing refuses smaller blocks and mSetupDone was checked; with
    // 0 the loop would never advance.
    const int maxBlock = static_cast<int>(mOutScratch[0].size());
    for (int start = 0; start < nFrames; start += maxBlock)
    {
      // Slices of the scratch size: 1200 frames with a 512-frame scratch run as 512, 512 and 176.
      const int n = std::min(maxBlock, nFrames - start);
      sample* in[2] = {mInScratch[0].data(), mInScratch[1].data()};
      sample* out[2] = {mOutScratch[0].data(), mOutScratch[1].data()};
      for (int c = 0; c < nIn; ++c)
      {
        const float* src = inBus->channelBuffers32[c] + start;
        // The whole slice is copied before any output is written, so a host may use the same
        // buffers for input and output.
        for (int i = 0; i < n; ++i)
          in[c][i] = src[i];
      }
      RunBlock(in, nIn, out, nOut, n);
      for (int c = 0; c < nOut; ++c)
        NarrowToFloat(out[c], outBus.channelBuffers32[c] + start, n);
    }
  }
  // Zero marks no channel as silent, so the host does not skip the output on the strength of a
  // stale flag.
  outBus.silenceFlags = 0;
  return kResultOk;
}

// Output runs late by the latency, so the host has to keep calling that long after the input ends
// to get the last samples.
uint32 PLUGIN_API IPlugVST3::getTailSamples() { return static_cast<uint32>(GetLatency()); }

// --- IEditController ---

tresult PLUGIN_API IPlugVST3::setComponentState(IBStream*) { return kResultOk; }

// The extra one is the host bypass, listed after the plug-in's own parameters.
int32 PLUGIN_API IPlugVST3::getParameterCount() { return NParams() + 1; }

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  if (paramIndex < 0 || paramIndex > NParams())
    return kInvalidArgument;
  info = {};
  info.unitId = 0; // root unit
  // Index and ID agree except here. With 5 parameters, indices 0 to 4 have the same IDs, while
  // index 5 is the bypass with ID 1000.
  if (paramIndex == NParams())
  {
    info.id = kHostBypassParamId;
    // A title of its own: hosts list it beside a plug-in's own "Bypass".
    platform::CopyUtf8ToUtf16("Host Bypass", reinterpret_cast<char16_t*>(info.title), 128);
    platform::CopyUtf8ToUtf16("Host Bypass", reinterpret_cast<char16_t*>(info.shortTitle), 128);
    // One step means two values, which makes it a switch; elsewhere a normalized value of 0.5 or
    // more counts as on.
    info.stepCount = 1;
    info.defaultNormalizedValue = 0.0;
    info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
    return kResultOk;
  }
  const IParam* p = GetParam(paramIndex);
  info.id = static_cast<ParamID>(paramIndex);
  platform::CopyUtf8ToUtf16(p->GetName(), reinterpret_cast<char16_t*>(info.title), 128);
  platform::CopyUtf8ToUtf16(p->GetName(), reinterpret_cast<char16_t*>(info.shortTitle), 128);
  platform::CopyUtf8ToUtf16(p->GetLabel(), reinterpret_cast<char16_t*>(info.units), 128);
  info.stepCount = p->GetStepCount();
  info.defaultNormalizedValue = p->GetDefault(true);
  info.flags = (p->GetFlags() & IParam::kFlagCannotAutomate) ? 0 : ParameterInfo::kCanAutomate;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
  if (!string)
    return kInvalidArgument;
  std::string text;
  if (id == kHostBypassParamId)
    text = valueNormalized >= 0.5 ? "on" : "off";
  else if (const IParam* p = GetParam(static_cast<int>(id)); p && id < static_cast<ParamID>(NParams()))
  {
    WDL_String s;
    // Formats the value passed in, not the parameter's current one, since hosts ask for text of
    // values they have not set.
    p->GetDisplay(valueNormalized, true, s);
    text = s.Str();
  }
  else
    return kInvalidArgument;
  platform::CopyUtf8ToUtf16(text, reinterpret_cast<char16_t*>(string), 128);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
  if (!string)
    return kInvalidArgument;
  const std::string text = platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(string), 128);
  if (id == kHostBypassParamId)
  {
    // Accepts the words getParamStringByValue produces, plus the digits; the match is exact, so
    // "On" is refused.
    if (text == "on" || text == "1")
      valueNormalized = 1.0;
    else if (text == "off" || text == "0")
      valueNormalized = 0.0;
    else
      return kResultFalse;
    return kResultOk;
  }
  const IParam* p = id < static_cast<ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  double v = 0.0;
  // Text the parameter cannot parse leaves valueNormalized untouched.
  if (!p || !p->StringToValue(text.c_str(), v))
    return kResultFalse;
  valueNormalized = p->ToNormalized(v);
  return kResultOk;
}

ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
  if (id == kHostBypassParamId)
    return valueNormalized >= 0.5 ? 1.0 : 0.0;
  // The range is checked on the unsigned ID before the cast, since a large ID could turn negative
  // as an int. An unknown ID gives null, and the value is returned unchanged.
  const IParam* p = id < static_cast<ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  return p ? p->FromNormalized(valueNormalized) : valueNormalized;
}

ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
  if (id == kHostBypassParamId)
    return plainValue >= 0.5 ? 1.0 : 0.0;
  const IParam* p = id < static_cast<ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  return p ? p->ToNormalized(plainValue) : plainValue;
}

ParamValue PLUGIN_API IPlugVST3::getParamNormalized(ParamID id)
{
  if (id == kHostBypassParamId)
    return GetHostBypass() ? 1.0 : 0.0;
  const IParam* p = id < static_cast<ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  // This call has no way to report an error, so an unknown ID reads as 0.
  return p ? p->GetNormalized() : 0.0;
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(ParamID id, ParamValue value)
{
  if (id == kHostBypassParamId)
  {
    SetHostBypass(value >= 0.5);
    return kResultOk;
  }
  if (id >= static_cast<ParamID>(NParams()))
    return kInvalidArgument;
  const int idx = static_cast<int>(id);
  GetParam(idx)->SetNormalized(value);
  if (!IsUIThread())
  {
    // Not where the host should call it; the values count, the UI catches up at its tick.
    RequestUIRefresh();
    return kResultOk;
  }
  OnParamChangeUI(idx, kHost);
  // The value is read back from the parameter, so the UI shows what it holds and not what the host
  // sent.
  if (mParamToUIFunc)
    mParamToUIFunc(idx, GetParam(idx)->GetNormalized());
  OnParamChangesDoneUI();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setComponentHandler(IComponentHandler* handler)
{
  // Without this test, setting the same handler again would release it first, possibly its last
  // reference, and then use it.
  if (handler == mComponentHandler)
    return kResultOk;
  if (mComponentHandler)
    mComponentHandler->release();
  mComponentHandler = handler;
  if (mComponentHandler)
    mComponentHandler->addRef();
  return kResultOk;
}

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
  // One editor per instance: a second view would miss the idle updates and rebuilds
  // that go to the delegate's one UI.
  if (!name || std::strcmp(name, ViewType::kEditor) != 0 || !mConfig.plugHasUI || !mViewFactory ||
      mEditorViewExists.load())
    return nullptr;
  auto* owner = new ViewOwner(*this);
  IPlugView* view = mViewFactory(*this, owner);
  // If the factory returned null without keeping the owner, this drops the last reference, and the
  // owner's destructor frees the editor slot for another try.
  owner->release(); // the view's own reference keeps it
  return view;
}

// --- IInfoListener ---

tresult PLUGIN_API IPlugVST3::setChannelContextInfos(IAttributeList* list)
{
  if (!list)
    return kInvalidArgument;
  // Starts from the defaults, so a key the host leaves out resets its field (index -1, colour 0)
  // and no old value survives.
  ChannelContext ctx;
  String128 name{};
  // The size is given in bytes: 128 units of two bytes, 256.
  if (list->getString(Vst::ChannelContext::kChannelNameKey, name, sizeof(name)) == kResultOk)
    ctx.name = platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(name), 128);
  int64 v = 0;
  if (list->getInt(Vst::ChannelContext::kChannelIndexKey, v) == kResultOk)
    ctx.index = static_cast<int>(v);
  // Goes through uint32_t to keep the 32 colour bits as they are: 0xFF112233 becomes the int
  // -15654349 with the same bits.
  if (list->getInt(Vst::ChannelContext::kChannelColorKey, v) == kResultOk)
    ctx.color = static_cast<int>(static_cast<uint32_t>(v));
  ctx.valid = true;
  // Taken only now, so no host call runs under the lock and readers wait just for the move.
  std::lock_guard<std::mutex> lock(mChannelContextMutex);
  mChannelContext = std::move(ctx);
  return kResultOk;
}

ChannelContext IPlugVST3::GetChannelContext() const
{
  // Returns a copy made under the lock, because the name's string could be replaced by the host
  // while a caller reads it.
  std::lock_guard<std::mutex> lock(mChannelContextMutex);
  return mChannelContext;
}

// --- host-informing path ---

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
  if (paramIdx < 0 || paramIdx >= NParams())
    return;
  // Only the outermost begin reaches the host: begin, begin, end, end gives one beginEdit and one
  // endEdit. The count goes up even without a handler, so the matching ends still balance.
  if (mEditNesting[static_cast<size_t>(paramIdx)]++ == 0 && mComponentHandler)
    mComponentHandler->beginEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  if (mComponentHandler && paramIdx >= 0 && paramIdx < NParams())
    mComponentHandler->performEdit(static_cast<ParamID>(paramIdx), normalizedValue);
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
  // An end without a begin is ignored; otherwise the count would go negative and the next begin
  // would not be reported.
  if (paramIdx < 0 || paramIdx >= NParams() || mEditNesting[static_cast<size_t>(paramIdx)] == 0)
    return;
  if (--mEditNesting[static_cast<size_t>(paramIdx)] == 0 && mComponentHandler)
    mComponentHandler->endEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  IParam* p = GetParam(paramIdx);
  if (!p)
    return;
  p->SetNormalized(normalizedValue);
  // The host gets the value read back from the parameter, so both sides agree if the parameter
  // adjusted it. It follows the set, so a host that asks at once sees the new value.
  InformHostOfParamChange(paramIdx, p->GetNormalized());
  // The offset of -1 says the change belongs to no position in an audio block; host changes in
  // process pass a real offset.
  OnParamChange(paramIdx, kUI, -1);
  OnParamChangeUI(paramIdx, kUI);
  OnParamChangesDoneUI();
}

bool IPlugVST3::PopupHostContextMenuForParam(PlugViewHandle* view, int paramIdx, float x, float y)
{
  if (!mComponentHandler || paramIdx < 0 || paramIdx >= NParams())
    return false;
  IComponentHandler3* handler3 = nullptr;
  // IComponentHandler3 is optional for hosts; without it no menu is shown and the caller gets
  // false. A successful query hands over a reference, released below.
  if (mComponentHandler->queryInterface(IComponentHandler3::iid, reinterpret_cast<void**>(&handler3)) != kResultOk ||
      !handler3)
    return false;
  ParamID pid = static_cast<ParamID>(paramIdx);
  IContextMenu* menu = handler3->createContextMenu(ToPlugView(view), &pid);
  bool shown = false;
  if (menu)
  {
    // The cast drops the fraction, so 10.7 becomes 10.
    shown = menu->popup(static_cast<UCoord>(x), static_cast<UCoord>(y)) == kResultOk;
    menu->release();
  }
  handler3->release();
  return shown;
}

void IPlugVST3::SetLatency(int samples)
{
  // Stored first, because the restart request makes the host ask getLatencySamples, possibly
  // before restartComponent returns.
  IPlugProcessor::SetLatency(samples);
  if (mComponentHandler)
    mComponentHandler->restartComponent(kLatencyChanged);
}

} // namespace iplug
