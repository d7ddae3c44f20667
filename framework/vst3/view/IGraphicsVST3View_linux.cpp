// The Linux side of the view: the host's run loop (IRunLoop from the plug frame)
// drives the window's events and the frame tick.
#include "framework/vst3/view/IGraphicsVST3View.h"

#include "framework/graphics/IGraphics.h"
#include "framework/IPlugRefCount.h"
#include "framework/vst3/IPlugVST3Query.h"

using namespace Steinberg;

namespace iplug {

// Receives the host run loop's calls; outlives the view if the host holds it longer.
class IGraphicsVST3View::RunLoopClient : public Linux::IEventHandler, public Linux::ITimerHandler
{
public:
  explicit RunLoopClient(IGraphicsVST3View* view) : mView(view) {}
  virtual ~RunLoopClient() = default;

  void Detach() { mView = nullptr; }

  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
  {
    if (mView)
      mView->OnWindowEvents();
  }
  void PLUGIN_API onTimer() override
  {
    if (mView)
      mView->OnFrameTimer();
  }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    return QueryInterfaces<Linux::IEventHandler, Linux::ITimerHandler>(this, iid, obj);
  }
  uint32 PLUGIN_API addRef() override { return mRefCount.AddRef(); }
  uint32 PLUGIN_API release() override { return mRefCount.Release(this); }

private:
  iplug::RefCount mRefCount;
  IGraphicsVST3View* mView;
};

void IGraphicsVST3View::OnWindowEvents()
{
  if (mGraphics)
    mGraphics->ProcessPlatformEvents();
}

void IGraphicsVST3View::StartRunLoop()
{
  if (mRunLoop || !mFrame || !mGraphics)
    return;
  Linux::IRunLoop* runLoop = nullptr;
  if (mFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) != kResultOk || !runLoop)
    return;
  mRunLoop = runLoop; // the reference queryInterface gave
  mClient = new RunLoopClient(this);
  mEventFd = mGraphics->GetPlatformEventFd();
  if (mEventFd >= 0 && mRunLoop->registerEventHandler(mClient, mEventFd) != kResultOk)
    mEventFd = -1;
  mRunLoop->registerTimer(mClient, static_cast<Linux::TimerInterval>(FrameMilliseconds()));
}

void IGraphicsVST3View::StopRunLoop()
{
  if (!mRunLoop)
    return;
  mRunLoop->unregisterTimer(mClient);
  if (mEventFd >= 0)
    mRunLoop->unregisterEventHandler(mClient);
  mEventFd = -1;
  mClient->Detach();
  mClient->release();
  mClient = nullptr;
  mRunLoop->release();
  mRunLoop = nullptr;
}

} // namespace iplug
