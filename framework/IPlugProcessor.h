#pragma once
// The audio side of a plug-in: block processing, rate, channels and latency.
#include <array>
#include <atomic>
#include <vector>

#include "framework/IPlugConfig.h"

namespace iplug {

using sample = double;

class IPlugProcessor
{
public:
  // The host-bypass delay holds this many frames per channel: more than any latency we report.
  static constexpr int kMaxBypassDelay = 8192; // a power of two
  // Hosts that announce longer blocks are refused: six buffers of it are allocated (48 MiB).
  static constexpr int kMaxBlockFrames = 1 << 20;

  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor() = default;

  virtual void ProcessBlock(sample** inputs, sample** outputs, int nFrames);
  virtual void OnReset() {}

  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  int NInChansConnected() const { return mInChans; }
  int NOutChansConnected() const { return mOutChans; }
  bool GetRenderingOffline() const { return mRenderingOffline; }
  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  // Stores the latency and the host-bypass delay length; tells the host nothing.
  virtual void SetLatency(int samples);
  // The host's own bypass, as last received.
  bool GetHostBypass() const { return mHostBypass.load(std::memory_order_relaxed); }
  // The host's bypass is on and its switch-over fade has ended (ProcessBlock no longer runs).
  bool HostBypassSettled() const { return mHostBypassSettled.load(std::memory_order_relaxed); }

protected:
  void SetSampleRate(double fs) { mSampleRate = fs; }
  void SetBlockSize(int n) { mBlockSize = n; }
  void SetChannelsConnected(int nIn, int nOut)
  {
    mInChans = nIn;
    mOutChans = nOut;
  }
  void SetRenderingOffline(bool offline) { mRenderingOffline = offline; }
  void SetHostBypass(bool on) { mHostBypass.store(on, std::memory_order_relaxed); }
  // Feeds the host-bypass delay with the input; with `bypassed` writes the input
  // delayed by the latency to the outputs.
  void RunBypassDelay(sample** inputs, int nIn, sample** outputs, int nOut, int nFrames, bool bypassed);
  void ClearBypassDelay();
  // One block under the host's bypass state: ProcessBlock, or the delayed input, or
  // (for 10 ms after the host switches) a crossfade between the two, so the switch
  // does not click. Buffers for the fade are allocated by PrepareHostBypass, which
  // changes nothing and returns false when they cannot be allocated.
  void RunBlock(sample** inputs, int nIn, sample** outputs, int nOut, int nFrames);
  bool PrepareHostBypass(int maxBlock);

private:
  double mSampleRate = 44100.0;
  int mBlockSize = 1024;
  int mInChans = 2;
  int mOutChans = 2;
  bool mRenderingOffline = false;
  std::atomic<int> mLatency{0};
  std::atomic<bool> mHostBypass{false};
  std::atomic<bool> mHostBypassSettled{false};
  double mHostFade = 1.0; // 1: processed, 0: delayed input
  std::array<std::vector<sample>, 2> mDryScratch;
  std::vector<std::array<sample, kMaxBypassDelay>> mBypassRing;
  int mBypassPos = 0;
};

} // namespace iplug
