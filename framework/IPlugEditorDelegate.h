#pragma once
// What an editor needs from a plug-in: its parameters, the host-informing path
// for edits made in the editor, and the editor hooks the plug-in may override.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "framework/IPlugParameter.h"

namespace iplug {

class IGraphics;
class IEditorDelegate;

// The plug-in format's editor view and the host's frame around it. Only the format's
// adaptor and its view know what they are; the core and the graphics pass them through.
struct PlugViewHandle;
struct PlugFrameHandle;

// EParamSource: why a parameter changed.
enum EParamSource
{
  kReset = 0,
  kHost = 1,
  kPresetRecall = 2,
  kUI = 3,
  kDelegate = 4
};

enum EMsgBoxType
{
  kMB_OK = 0,
  kMB_YESNO = 4
};
enum EMsgBoxResult
{
  kNoResult = 0,
  kOK = 1,
  kCANCEL = 2,
  kYES = 6,
  kNO = 7
};

class IEditorDelegate
{
public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  IParam* GetParam(int idx) { return idx >= 0 && idx < NParams() ? mParams[static_cast<size_t>(idx)].get() : nullptr; }
  const IParam* GetParam(int idx) const
  {
    return idx >= 0 && idx < NParams() ? mParams[static_cast<size_t>(idx)].get() : nullptr;
  }
  int NParams() const { return static_cast<int>(mParams.size()); }

  // Editor hooks.
  virtual void OnUIOpen() {}
  virtual void OnUIClose() {}
  virtual bool ConstrainEditorResize(int& width, int& height) const { return true; }
  virtual void OnParentWindowResize(int width, int height) {}
  // Turns an editor size (physical pixels) into the one to ask of the host on a screen
  // whose work area is workWidth x workHeight; by default the size itself.
  virtual void FitEditorToScreen(int& width, int& height, int workWidth, int workHeight) const {}
  virtual void OnParamChangeUI(int paramIdx, EParamSource source = kUI) {}
  virtual void OnRestoreState() { SendCurrentParamValuesFromDelegate(); }

  // Editor edits, forwarded to the host (implemented by the plug-in API class).
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;
  // Asks the host for its context menu of a parameter (right click); false when it has none.
  virtual bool PopupHostContextMenuForParam(PlugViewHandle* view, int paramIdx, float x, float y) { return false; }

  // The view hands over the host's plug frame (setFrame) and null when it goes;
  // on Linux the frame's run loop can then drive the idle timer.
  virtual void OnPlugFrame(PlugFrameHandle* frame) {}

  // Pushes every parameter's normalised value into the controls bound to it.
  virtual void SendCurrentParamValuesFromDelegate();

  // The thread the host created and initialised the plug-in on: its UI thread.
  bool IsUIThread() const { return std::this_thread::get_id() == mUIThread.load(); }
  void TakeCurrentThreadAsUIThread() { mUIThread.store(std::this_thread::get_id()); }
  // Parameter values restored on another thread leave their UI reactions to the UI
  // thread: RunPendingUIRefresh (next idle tick, editor open) runs OnParamChangeUI for
  // every parameter and OnRestoreState.
  void RequestUIRefresh() { mUIRefreshPending.store(true); }
  void RunPendingUIRefresh();

  // Editor window: remembered size (physical pixels of the last open editor) and scale.
  // Written on the UI thread; atomic, so that a state taken on another thread reads them.
  int GetEditorWidth() const { return UnpackWidth(mEditorSize.load()); }
  int GetEditorHeight() const { return UnpackHeight(mEditorSize.load()); }
  void GetEditorSize(int& width, int& height) const;
  float GetEditorScale() const { return mEditorScale.load(); }
  void SetEditorSize(int width, int height) { mEditorSize.store(PackSize(width, height)); }
  void SetEditorScale(float scale) { mEditorScale.store(scale); }
  // The open editor's design size times its draw scale (truncated), kept by the
  // graphics layer on the UI thread; false when no editor is open. Any thread.
  bool GetOpenEditorScaledSize(int& width, int& height) const;
  void SetOpenEditorScaledSize(int width, int height) { mOpenEditorScaledSize.store(PackSize(width, height)); }
  void ClearOpenEditorScaledSize() { mOpenEditorScaledSize.store(0); }

  // The open editor's graphics, or null.
  IGraphics* GetUI() const { return mGraphics; }
  void SetUI(IGraphics* graphics) { mGraphics = graphics; }

  std::function<IGraphics*()> mMakeGraphicsFunc;
  std::function<void(IGraphics*)> mLayoutFunc;

  // Shows a message box over the open editor; kNoResult when none is open.
  virtual EMsgBoxResult ShowMessageBox(const char* text, const char* caption, EMsgBoxType type);
  // Set by the graphics layer while an editor is open.
  std::function<EMsgBoxResult(const char* text, const char* caption, EMsgBoxType type)> mMessageBoxFunc;
  // Set by the graphics layer while an editor is open: shows a parameter's
  // normalised value in the controls bound to it (SetValueFromDelegate).
  std::function<void(int paramIdx, double normalizedValue)> mParamToUIFunc;

protected:
  // Width and height in one word, so that a reader never sees half of a change.
  static uint64_t PackSize(int width, int height)
  {
    return (static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32) | static_cast<uint32_t>(height);
  }
  static int UnpackWidth(uint64_t size) { return static_cast<int>(static_cast<uint32_t>(size >> 32)); }
  static int UnpackHeight(uint64_t size) { return static_cast<int>(static_cast<uint32_t>(size)); }

  std::vector<std::unique_ptr<IParam>> mParams;
  std::atomic<uint64_t> mEditorSize{0};
  std::atomic<float> mEditorScale{1.f};
  std::atomic<uint64_t> mOpenEditorScaledSize{0}; // 0: no editor open
  std::atomic<std::thread::id> mUIThread{std::this_thread::get_id()};
  std::atomic<bool> mUIRefreshPending{false};
  IGraphics* mGraphics = nullptr;
};

} // namespace iplug
