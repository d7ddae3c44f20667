#pragma once
// What platform_PuglWindow.cpp needs from its X11 or Win32 side
// (platform_PuglWindow_linux.cpp / platform_PuglWindow_win.cpp).
#include <cstdint>
#include <string>

extern "C" {
#include "pugl/pugl.h"
}

namespace iplug::platform::detail {

// X11: errors on the world's connection are ignored while it lives (the host may have
// destroyed its window, and ours inside it, at any time). Win32: nothing to guard.
class ErrorGuard
{
public:
  explicit ErrorGuard(void* world);
  ~ErrorGuard();
  ErrorGuard(const ErrorGuard&) = delete;
  ErrorGuard& operator=(const ErrorGuard&) = delete;

private:
  void* mDisplay = nullptr;
  void* mPrevious = nullptr;
};

// The GL back end: one OpenGL 2.1 context whose enter and leave restore the context
// (and drawable) that was current before, so a host drawing with GL keeps its own.
const PuglBackend* GlBackend();
// The window class name for this module load (Win32), before realizing a view.
const char* WindowClassName();
// After the world is freed: Win32 unregisters the class with the module's handle.
void WorldFreed();
// Shows the view without taking the keyboard focus from the host.
void Show(PuglView* view);
bool IsAlive(PuglWorld* world, PuglView* view);
int ConnectionFd(PuglWorld* world);
// The text a key types with Shift as given, from the keyboard map alone (X11; Win32
// leaves it to the text event).
std::string KeyText(PuglWorld* world, uint32_t keycode, bool shift);
// See PuglWindow::ModalStep.
bool ModalStep(PuglWorld* world, double timeout);
// Win32: the window's own DPI / 96 where the system tells it; else pugl's value.
double ScaleFactor(PuglView* view);
// Gives the view the keyboard; returns the window that had it (0: nothing to give back).
uintptr_t TakeFocus(PuglView* view);
// Gives the keyboard back: Win32 to previous if the view still has it, X11 to the parent.
void ReturnFocus(PuglWorld* world, PuglView* view, uintptr_t parent, uintptr_t previous);
// Whether the view still holds the mouse capture it takes on a press (X11: always).
bool HoldsCapture(PuglView* view);

} // namespace iplug::platform::detail
