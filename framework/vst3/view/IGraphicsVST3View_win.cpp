// The Windows side of the view: the frame tick is a timer on the editor's own window,
// created while attached and run by the host's message loop, which already dispatches
// the window's messages; the tick never pumps messages itself.
#include "framework/vst3/view/IGraphicsVST3View.h"

#include "framework/graphics/IGraphics.h"

namespace iplug {

void IGraphicsVST3View::StartRunLoop()
{
  if (mTimerRunning || !mGraphics)
    return;
  mTimerRunning = mGraphics->StartPlatformTimer(FrameMilliseconds(), [this] { OnFrameTimer(); });
}

void IGraphicsVST3View::StopRunLoop()
{
  if (mTimerRunning && mGraphics)
    mGraphics->StopPlatformTimer();
  mTimerRunning = false;
}

void IGraphicsVST3View::OnWindowEvents() {}

} // namespace iplug
