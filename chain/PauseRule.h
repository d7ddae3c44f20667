#pragma once
#include <cstdint>

// A pause between two blocks: more than 200 ms beyond what the previous block's
// own length explains (a host with long blocks delivers them that far apart).
// Never while rendering offline, and never before a first block ended.
inline bool IsPause(int64_t lastEndNs, int64_t nowNs, bool offline, int64_t prevFrames, double sampleRate)
{
  if (lastEndNs == 0 || offline)
    return false;
  const int64_t gap = nowNs - lastEndNs;
  if (gap <= 200000000)
    return false;
  const double prevNs = sampleRate > 0.0 ? 1e9 * static_cast<double>(prevFrames) / sampleRate : 0.0;
  return static_cast<double>(gap) > 200000000.0 + prevNs;
}
