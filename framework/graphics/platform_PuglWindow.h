#pragma once
// The editor's platform window: a pugl view with an OpenGL 2.1 context, embedded
// into a parent window (an X11 window id on Linux). Every window, GL, cursor and
// clipboard call of the graphics layer goes through here.
#include <cstdint>
#include <optional>
#include <string>

#include "framework/graphics/structs/IGraphicsStructs.h"

namespace iplug::platform {

class PuglWindow
{
public:
  // Receives the window's events; coordinates in physical pixels.
  class Handler
  {
  public:
    virtual ~Handler() = default;
    // With the GL context current.
    virtual void OnGlCreate() = 0;
    virtual void OnGlDestroy() = 0;
    virtual void OnExpose() = 0;
    // The window's size changed (it is drawn again in full).
    virtual void OnConfigure(int width, int height) {}
    virtual void OnButton(bool press, int button, float x, float y, const IMouseMod& mod, double time) = 0;
    virtual void OnMotion(float x, float y, const IMouseMod& mod) = 0;
    virtual void OnScroll(float x, float y, float dy, const IMouseMod& mod) = 0;
    virtual void OnPointerOut() = 0;
    // A key press with the text it types (from the input method where X has one).
    virtual void OnKey(float x, float y, const IKeyPress& key) {}
    // The window lost the keyboard focus.
    virtual void OnFocusOut() {}
    // Another client grabbed the pointer: no release will come.
    virtual void OnPointerGrabbed() {}
    virtual void OnClipboardText(const std::string& text) {}
    // The timer of StartTimer (Win32: a WM_TIMER the host's message loop dispatched).
    virtual void OnTimer() {}
  };

  explicit PuglWindow(Handler& handler);
  ~PuglWindow();
  PuglWindow(const PuglWindow&) = delete;
  PuglWindow& operator=(const PuglWindow&) = delete;

  // A child of parent, or a top-level window when parent is 0.
  bool Open(uintptr_t parent, int width, int height, const char* title);
  void Close();
  bool IsOpen() const { return mView != nullptr; }
  // False once the system window is gone (e.g. destroyed with the host's window).
  bool IsAlive() const;
  void SetSize(int width, int height);
  void SetCursor(ECursor cursor);
  // The display's scale factor; 1.0 where the platform reports none.
  float GetScaleFactor() const;
  // A repeating timer on the window (Win32 only: X11 timers need pugl's own loop).
  bool StartTimer(double seconds);
  void StopTimer();
  // While a text entry or a modal box holds the keyboard (GrabFocus; in a dialog,
  // every key goes to the window). Opening the window never takes the focus.
  bool HoldsKeyboard() const { return mHoldsKeyboard; }
  // False once the system took the mouse capture away from a press (Win32).
  bool HoldsMouseCapture() const;
  void PostRedisplay();
  // Dispatches pending events, waiting up to timeout seconds (0: no wait).
  void Update(double timeout);
  // One step of a modal loop: X11 dispatches the window's events; Win32 every message
  // of the thread, as a system box does, so the host's windows and timers keep going.
  // False when the thread was asked to quit (the request is posted again).
  bool ModalStep(double timeout);
  // The connection's file descriptor, readable when events are pending; -1 when closed.
  int GetConnectionFd() const;
  uintptr_t GetNativeWindow() const;
  double GetTime() const;
  // Takes the keyboard focus (a text entry opens) and hands it back to the window
  // that had it (Win32) or the parent (X11).
  void GrabFocus();
  void ReturnFocus();
  void SetClipboardText(const std::string& text);
  // The text arrives later through Handler::OnClipboardText.
  void RequestClipboardText();

  // Internal: pugl's event callback.
  int Dispatch(const void* event);

private:
  IMouseMod Mods(unsigned state) const;
  void HandleKeyPress(const void* event);
  void FlushPendingKey();

  Handler& mHandler;
  void* mWorld = nullptr; // PuglWorld*
  void* mView = nullptr;  // PuglView*
  uintptr_t mParent = 0;
  bool mButtons[3] = {false, false, false};
  // A printable key waits for the input method's text event; without one (no X
  // input method, e.g. under a C locale) it goes out with its own text.
  std::optional<IKeyPress> mPendingKey;
  float mPendingX = 0.f, mPendingY = 0.f;
  bool mHoldsKeyboard = false;
  bool mTimer = false;
  uintptr_t mFocusBefore = 0;
};

// OpenGL contexts of editor windows that exist now (UI thread).
int GlContextCount();

// Reads the pixels of the current GL context's back buffer (width x height,
// top row first) and writes them as an RGBA PNG.
bool WriteGlBackBufferPng(const char* path, int width, int height);

} // namespace iplug::platform
