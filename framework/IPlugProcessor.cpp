#include "framework/IPlugProcessor.h"

#include <algorithm>
#include <cstring>

namespace iplug {

IPlugProcessor::IPlugProcessor(const Config& config) : mBypassRing(2)
{
  for (auto& ch : mBypassRing)
    ch.fill(0.0);
  SetLatency(config.latency);
}

void IPlugProcessor::ProcessBlock(sample** inputs, sample** outputs, int nFrames)
{
  for (int c = 0; c < mOutChans; ++c)
  {
    if (c < mInChans && inputs && inputs[c] != outputs[c])
      std::memmove(outputs[c], inputs[c], sizeof(sample) * static_cast<size_t>(nFrames));
    else if (c >= mInChans)
      std::fill(outputs[c], outputs[c] + nFrames, 0.0);
  }
}

void IPlugProcessor::SetLatency(int samples)
{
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
  const int d = GetLatency();
  const int nRing = std::min(nIn, 2);
  const int start = mBypassPos;
  for (int c = 0; c < nRing; ++c)
  {
    auto& ring = mBypassRing[static_cast<size_t>(c)];
    const sample* in = inputs[c];
    sample* out = bypassed && c < nOut ? outputs[c] : nullptr;
    int pos = start;
    for (int i = 0; i < nFrames; ++i)
    {
      const sample x = in[i];
      ring[static_cast<size_t>(pos)] = x;
      const int rd = (pos - d + kMaxBypassDelay) % kMaxBypassDelay;
      if (out)
        out[i] = ring[static_cast<size_t>(rd)];
      pos = (pos + 1) % kMaxBypassDelay;
    }
  }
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

} // namespace iplug
