#pragma once
// The editor as a VST3 view: opens the IGraphics window inside the host's window,
// passes the host's size requests through the delegate's size rules and, on
// Linux, lets the host's run loop drive the window's events and the frame tick.
#include <atomic>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include "framework/IPlugEditorDelegate.h"
#include "framework/IPlugRefCount.h"

namespace iplug {

class IGraphics;

// Matches iplug::ViewFactory: install with SetViewFactory(&iplug::MakeVST3View).
Steinberg::IPlugView* MakeVST3View(IEditorDelegate& dlg, Steinberg::FUnknown* owner = nullptr);

class IGraphicsVST3View : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport
{
public:
  // Frame tick at 60 frames per second (else 1000 / fps): the host's run loop on
  // Linux, a timer on the editor window on Windows.
  static constexpr Steinberg::uint32 kFrameMilliseconds = 16;

  // The view references `owner` (the object that owns the delegate) from here to the
  // end of its destructor: hosts may release the plug-in before its view.
  explicit IGraphicsVST3View(IEditorDelegate& dlg, Steinberg::FUnknown* owner = nullptr);
  virtual ~IGraphicsVST3View();

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPlugView
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API onWheel(float distance) override;
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                        Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  Steinberg::tresult PLUGIN_API canResize() override;
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // IPlugViewContentScaleSupport
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  IGraphics* GetGraphics() const { return mGraphics; }
  // What the frame tick does: follows the display's scale unless the host set one,
  // then window events (Linux) and a redraw when dirty.
  void OnFrameTimer();
  // What the run loop does when the window's connection is readable.
  void OnWindowEvents();

private:
  class RunLoopClient;
  // The frame tick and, on Linux, the window's events (platform files).
  void StartRunLoop();
  void StopRunLoop();
  int FrameMilliseconds() const;
  // Asks the host for a window size; see the .cpp for a smaller one.
  void RequestHostSize(int width, int height);

  iplug::RefCount mRefCount;
  Steinberg::FUnknown* mOwner;
  IEditorDelegate& mDelegate;
  IGraphics* mGraphics = nullptr;
  Steinberg::IPlugFrame* mFrame = nullptr;
#if SMTG_OS_LINUX
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
  RunLoopClient* mClient = nullptr;
  int mEventFd = -1;
#else
  bool mTimerRunning = false;
#endif
  float mContentScale = 0.f; // from the host; 0 until it sets one
  // A smaller size is asked while canResize answers false, and once more on the next
  // frame tick if the host sized the view back (hosts that keep the opening size as
  // the window's minimum for a resizable view lower it only for a fixed one).
  bool mAskingFixed = false;
  int mRetryWidth = 0, mRetryHeight = 0; // 0: no second request due
  int mHostWidth = 0, mHostHeight = 0;   // the host's last onSize since the request
};

} // namespace iplug
