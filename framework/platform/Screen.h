#pragma once
// The screen's work area behind one interface; Screen_linux.cpp and Screen_win.cpp
// implement it side by side.

namespace iplug::platform {

// The work area (the screen less the desktop's panels) in physical pixels of the screen
// that shows nativeWindow (an HWND on Windows; on Linux the default display's primary
// monitor, whatever the window), or of the primary screen for null. False when there is
// no screen to ask (no display, no monitor).
bool ScreenWorkArea(void* nativeWindow, int& width, int& height);

} // namespace iplug::platform
