/*
 * Runs audio blocks under the host's bypass and keeps a delayed copy of the input ready for it.
 * RunBlock feeds the delay ring on each block, bypassed or not, so the delayed signal already
 * exists when bypass switches on. ProcessBlock is left out only once the fade to bypass has ended.
 * PrepareHostBypass has to succeed before a switch can fade; without its buffers the switch is
 * immediate.
 */
#include "framework/IPlugProcessor.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace iplug {

IPlugProcessor::IPlugProcessor(const Config& config) : mBypassRing(2)
{
  for (auto& ch : mBypassRing)
    ch.fill(0.0);
  // Inside this constructor the call reaches this class's own SetLatency, not an override, so a
  // derived class does nothing here.
  SetLatency(config.latency);
}

void IPlugProcessor::ProcessBlock(sample** inputs, sample** outputs, int nFrames)
{
  for (int c = 0; c < mOutChans; ++c)
  {
    // An output that shares its input's buffer already holds the signal. Outputs without a
    // matching input are silenced.
    if (c < mInChans && inputs && inputs[c] != outputs[c])
      std::memmove(outputs[c], inputs[c], sizeof(sample) * static_cast<size_t>(nFrames));
    else if (c >= mInChans)
      std::fill(outputs[c], outputs[c] + nFrames, 0.0);
  }
}

void IPlugProcessor::SetLatency(int samples)
{
  // At most 8191, so that a delayed read always stays within the ring.
  mLatency.store(std::clamp(samples, 0, kMaxBypassDelay - 1), std::memory_order_relaxed);
}

void IPlugProcessor::ClearBypassDelay()
{
  for (auto& ch : mBypassRing)
    ch.fill(0.0);
  mBypassPos = 0;
}

void IPlugProcessor::RunBypassDelay(sample** inputs, int nIn, sample** outputs, int nOut, int nFrames, bool bypassed)
{
  // Read once, so a latency changed from another thread cannot shift the delay in the middle of a
  // block.
  const int d = GetLatency();
  const int nRing = std::min(nIn, 2);
  const int start = mBypassPos;
  for (int c = 0; c < nRing; ++c)
  {
    auto& ring = mBypassRing[static_cast<size_t>(c)];
    const sample* in = inputs[c];
    sample* out = bypassed && c < nOut ? outputs[c] : nullptr;
    int pos = start;
    // In runs that neither pass the ring's end nor overwrite a frame still to be read.
    for (int i = 0; i < nFrames;)
    {
      // The last limit protects old frames: with a delay of 8000 only 192 frames may be written
      // before they are read, as a 193rd would overwrite the oldest one still needed.
      const int run = std::min({nFrames - i, kMaxBypassDelay - pos, kMaxBypassDelay - d});
      // The input is stored before the output is written, so a channel may be processed in place.
      std::copy(in + i, in + i + run, ring.begin() + pos);
      if (out)
        for (int j = 0; j < run; ++j)
          out[i + j] = ring[static_cast<size_t>((pos + j - d + kMaxBypassDelay) & (kMaxBypassDelay - 1))];
      pos = (pos + run) & (kMaxBypassDelay - 1);
      i += run;
    }
  }
  // Each channel began at the same position, so the shared one moves once, after the loop.
  mBypassPos = (start + std::max(nFrames, 0)) % kMaxBypassDelay;
  if (!bypassed)
    return;
  for (int c = nRing; c < nOut; ++c)
  {
    if (nRing > 0)
      std::memcpy(outputs[c], outputs[0], sizeof(sample) * static_cast<size_t>(nFrames));
    else
      std::fill(outputs[c], outputs[c] + nFrames, 0.0);
  }
}

bool IPlugProcessor::PrepareHostBypass(int maxBlock)
{
  std::array<std::vector<sample>, 2> scratch;
  try
  {
    for (auto& ch : scratch)
      ch.assign(static_cast<size_t>(std::max(maxBlock, 1)), 0.0);
  }
  catch (const std::exception&)
  {
    return false;
  }
  // Swapped in only after both channels were allocated. The fade then starts at its end point, so
  // a new set-up does not begin with a crossfade.
  mDryScratch.swap(scratch);
  mHostFade = GetHostBypass() ? 0.0 : 1.0;
  mHostBypassSettled.store(GetHostBypass(), std::memory_order_relaxed);
  return true;
}

void IPlugProcessor::RunBlock(sample** inputs, int nIn, sample** outputs, int nOut, int nFrames)
{
  const bool bypassed = GetHostBypass();
  const double target = bypassed ? 0.0 : 1.0;
  // The exact comparison works because the ramp below is clamped to exactly 0.0 or 1.0.
  if (mHostFade == target || mDryScratch[0].empty())
  {
    mHostFade = target;
    RunBypassDelay(inputs, nIn, outputs, nOut, nFrames, bypassed);
    if (!bypassed)
      ProcessBlock(nIn > 0 ? inputs : nullptr, outputs, nFrames);
    mHostBypassSettled.store(bypassed, std::memory_order_relaxed);
    return;
  }
  mHostBypassSettled.store(false, std::memory_order_relaxed);
  const double fs = GetSampleRate() > 0.0 ? GetSampleRate() : 48000.0;
  // Full travel in 10 ms: at 48000 Hz a step is 1/480, so the fade takes 480 frames.
  const double step = 1.0 / (0.01 * fs);
  const int cap = static_cast<int>(mDryScratch[0].size());
  for (int start = 0; start < nFrames; start += cap)
  {
    const int n = std::min(cap, nFrames - start);
    sample* in[2] = {nullptr, nullptr};
    sample* out[2] = {nullptr, nullptr};
    for (int c = 0; c < std::min(nIn, 2); ++c)
      in[c] = inputs[c] + start;
    for (int c = 0; c < std::min(nOut, 2); ++c)
      out[c] = outputs[c] + start;
    sample* dry[2] = {mDryScratch[0].data(), mDryScratch[1].data()};
    // Passing true asks for the delayed input even while fading back to the processed signal. It
    // must run before ProcessBlock, which may overwrite an input that shares the output's buffer.
    RunBypassDelay(in, nIn, dry, nOut, n, true);
    ProcessBlock(nIn > 0 ? in : nullptr, out, n);
    for (int i = 0; i < n; ++i)
    {
      mHostFade = target > mHostFade ? std::min(mHostFade + step, 1.0) : std::max(mHostFade - step, 0.0);
      // Linear mix: at fade 0.25, dry 0.8 and processed 0.4 give 0.7.
      for (int c = 0; c < std::min(nOut, 2); ++c)
        out[c][i] = dry[c][i] + (out[c][i] - dry[c][i]) * mHostFade;
    }
  }
}

} // namespace iplug
