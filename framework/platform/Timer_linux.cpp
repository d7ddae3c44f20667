#include "framework/platform/Timer.h"

namespace iplug::platform {

// Linux hosts drive plug-ins through their run loop; there is no timer here.
std::unique_ptr<Timer> CreateTimer(std::function<void()>, int) { return nullptr; }

} // namespace iplug::platform
