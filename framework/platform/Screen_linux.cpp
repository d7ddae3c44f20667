/*
 * Works out the usable screen area over a display connection of its own, opened and closed within
 * the call. The primary monitor's rectangle is cut down to the work area the window manager
 * publishes; where that is missing or does not overlap the monitor, the whole monitor counts.
 */
#include "framework/platform/Screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace iplug::platform {

namespace {

struct Area
{
  long x = 0, y = 0, w = 0, h = 0;
};

// The overlap in root window coordinates: x 1920 to 3840 against 0 to 3800 gives x 1920, w 1880.
// Areas that merely touch give an empty Area.
Area Intersect(const Area& a, const Area& b)
{
  const long x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const long x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return x1 > x0 && y1 > y0 ? Area{x0, y0, x1 - x0, y1 - y0} : Area{};
}

// The primary monitor (else the first) as RandR reports it; the whole screen without RandR.
Area PrimaryMonitor(Display* d, Window root)
{
  Area area{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
  int event = 0, error = 0;
  if (!XRRQueryExtension(d, &event, &error))
    return area;
  int n = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &n);
  if (!monitors)
    return area;
  if (n > 0)
  {
    const XRRMonitorInfo* m = &monitors[0];
    for (int i = 0; i < n; ++i)
      if (monitors[i].primary)
        m = &monitors[i];
    if (m->width > 0 && m->height > 0)
      area = Area{m->x, m->y, m->width, m->height};
  }
  XRRFreeMonitors(monitors);
  return area;
}

// The desktop's work area (_NET_WORKAREA of the current desktop), where a window manager sets one.
bool DesktopWorkArea(Display* d, Window root, Area& area)
{
  // Reads a list of numbers from a root window property. On true the caller owns values and must
  // XFree it; on false there is nothing to free.
  auto cardinals = [&](const char* name, long*& values, unsigned long& count) {
    const Atom atom = XInternAtom(d, name, True);
    Atom type = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (atom == None || XGetWindowProperty(d, root, atom, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                                           &data) != Success)
      return false;
    if (!data || format != 32 || count == 0)
    {
      if (data)
        XFree(data);
      return false;
    }
    // Xlib hands over format 32 data as an array of C long, even where long has 64 bits.
    values = reinterpret_cast<long*>(data);
    return true;
  };
  long* desktop = nullptr;
  unsigned long n = 0;
  unsigned long current = 0;
  if (cardinals("_NET_CURRENT_DESKTOP", desktop, n))
  {
    current = static_cast<unsigned long>(desktop[0]);
    XFree(desktop);
  }
  long* areas = nullptr;
  if (!cardinals("_NET_WORKAREA", areas, n))
    return false;
  // Each desktop has four values: x, y, width, height. With current 1 and n 8, i is 4; when the
  // list is too short for the current desktop, the first entry serves.
  const unsigned long i = (current + 1) * 4 <= n ? current * 4 : 0;
  const bool ok = n >= 4 && areas[i + 2] > 0 && areas[i + 3] > 0;
  if (ok)
    area = Area{areas[i], areas[i + 1], areas[i + 2], areas[i + 3]};
  XFree(areas);
  return ok;
}

} // namespace

bool ScreenWorkArea(void*, int& width, int& height)
{
  Display* d = XOpenDisplay(nullptr);
  if (!d)
    return false;
  const Window root = DefaultRootWindow(d);
  Area area = PrimaryMonitor(d, root);
  if (Area desktop; DesktopWorkArea(d, root, desktop))
  {
    // The desktop's area spans every monitor; the part of it on this one.
    const Area part = Intersect(area, desktop);
    if (part.w > 0 && part.h > 0)
      area = part;
  }
  XCloseDisplay(d);
  if (area.w <= 0 || area.h <= 0)
    return false;
  width = static_cast<int>(area.w);
  height = static_cast<int>(area.h);
  return true;
}

} // namespace iplug::platform
