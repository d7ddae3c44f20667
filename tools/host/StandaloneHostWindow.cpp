/*
 * Puts the content scale and run length rules in one place for the Linux and Windows host windows.
 */
#include "tools/host/StandaloneHostWindow.h"

#include <algorithm>
#include <cmath>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

using namespace Steinberg;

namespace iplug::standalone {

bool SetContentScale(IPlugView* view, float scale)
{
  // Written as a negation so that NaN is refused along with zero and negatives.
  if (!(scale > 0.f) || scale == 1.f)
    return false;
  IPlugViewContentScaleSupport* scaling = nullptr;
  bool taken = false;
  if (view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)) == kResultOk &&
      scaling)
  {
    taken = scaling->setContentScaleFactor(scale) == kResultTrue;
    scaling->release();
  }
  return taken;
}

std::chrono::steady_clock::time_point RunEnd(std::chrono::steady_clock::time_point start, double seconds)
{
  using Clock = std::chrono::steady_clock;
  // An infinite or NaN length counts as 0, so it ends after 50 ms like 0.01 does.
  return start + std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double>(std::max(0.05, std::isfinite(seconds) ? seconds : 0.0)));
}

} // namespace iplug::standalone
