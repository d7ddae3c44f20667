/*
 * Takes the work area of the monitor nearest the window; width and height are written only on
 * success.
 */
#include "framework/platform/Screen.h"

#include <windows.h>

namespace iplug::platform {

bool ScreenWorkArea(void* nativeWindow, int& width, int& height)
{
  // The primary monitor's top left corner is the origin of the virtual screen, so (0, 0) finds it.
  HMONITOR monitor = nativeWindow ? MonitorFromWindow(static_cast<HWND>(nativeWindow), MONITOR_DEFAULTTONEAREST)
                                  : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info))
    return false;
  const long w = info.rcWork.right - info.rcWork.left, h = info.rcWork.bottom - info.rcWork.top;
  if (w <= 0 || h <= 0)
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

} // namespace iplug::platform
