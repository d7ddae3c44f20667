#pragma once
// A drawing scaled uniformly: its design size times the draw scale times the screen
// scale, in single precision. The plug-in sizes its closed editor with these too.
#include <algorithm>
#include <cmath>

namespace iplug {

// A side in physical pixels, rounded halves away from zero.
inline int ScaledSide(int designSide, float drawScale, float screenScale)
{
  return static_cast<int>(std::lround(static_cast<float>(designSide) * drawScale * screenScale));
}

// The draw scale at which the design size on this screen scale just fits width x height:
// the smaller of the two sides' scales, not rounded.
inline float ScaleToFit(int designWidth, int designHeight, float screenScale, int width, int height)
{
  return std::min(static_cast<float>(height) / (static_cast<float>(designHeight) * screenScale),
                  static_cast<float>(width) / (static_cast<float>(designWidth) * screenScale));
}

} // namespace iplug
