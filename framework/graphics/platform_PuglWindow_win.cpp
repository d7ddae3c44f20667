// The Win32 side of the editor window: our own WGL back end (one context; enter and
// leave restore the caller's context), a window class per module load, showing without
// taking the focus, the window's DPI, and all keys while an entry holds the keyboard.
#include <windows.h>

#include <GL/gl.h>

#include <cstdio>

#include "framework/graphics/platform_PuglWindow.h"
#include "framework/graphics/platform_PuglWindowImpl.h"
#include "framework/platform/Platform.h"

extern "C" {
#include "pugl/gl.h"
#include "win.h"
}

namespace iplug::platform {

namespace {

int gContexts = 0; // UI thread

struct WglSurface
{
  HGLRC context = nullptr;
  PAINTSTRUCT paint{};
  // What was current before each enter (enters nest rarely).
  static constexpr int kMaxNesting = 8;
  HDC previousDc[kMaxNesting]{};
  HGLRC previousContext[kMaxNesting]{};
  int depth = 0;
};

WglSurface* Surface(PuglView* view) { return reinterpret_cast<WglSurface*>(view->impl->surface); }

void MakeCurrentOrNone(HDC dc, HGLRC context)
{
  if (context && dc)
    wglMakeCurrent(dc, context);
  else
    wglMakeCurrent(nullptr, nullptr);
}

PuglStatus Configure(PuglView* view)
{
  // No "don't care" on Windows: the usual values.
  auto& h = view->hints;
  if (h[PUGL_DEPTH_BITS] == PUGL_DONT_CARE)
    h[PUGL_DEPTH_BITS] = 0;
  if (h[PUGL_STENCIL_BITS] == PUGL_DONT_CARE)
    h[PUGL_STENCIL_BITS] = 0;
  if (h[PUGL_DOUBLE_BUFFER] == PUGL_DONT_CARE)
    h[PUGL_DOUBLE_BUFFER] = 1;
  if (h[PUGL_SWAP_INTERVAL] == PUGL_DONT_CARE)
    h[PUGL_SWAP_INTERVAL] = 1;
  view->impl->surface = reinterpret_cast<PuglSurface*>(new WglSurface());
  return PUGL_SUCCESS;
}

PuglStatus Create(PuglView* view)
{
  PuglInternals* impl = view->impl;
  WglSurface* surface = Surface(view);
  if (!surface)
    return PUGL_FAILURE;
  PuglStatus st = puglWinCreateWindow(view, "Pugl", &impl->hwnd, &impl->hdc);
  if (st != PUGL_SUCCESS)
    return st;
  impl->pfd = puglWinGetPixelFormatDescriptor(view->hints);
  impl->pfId = ChoosePixelFormat(impl->hdc, &impl->pfd);
  if (!impl->pfId || !SetPixelFormat(impl->hdc, impl->pfId, &impl->pfd))
    return PUGL_SET_FORMAT_FAILED; // pugl releases the window with the view
  DescribePixelFormat(impl->hdc, impl->pfId, sizeof(impl->pfd), &impl->pfd);
  // A legacy context is a compatibility one of the highest version: 2.1 and up.
  surface->context = wglCreateContext(impl->hdc);
  if (!surface->context)
    return PUGL_CREATE_CONTEXT_FAILED;
  ++gContexts;

  const HDC previousDc = wglGetCurrentDC();
  const HGLRC previous = wglGetCurrentContext();
  if (wglMakeCurrent(impl->hdc, surface->context))
  {
    using SwapInterval = BOOL(WINAPI*)(int);
    const auto swap = reinterpret_cast<SwapInterval>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
    if (swap)
      swap(view->hints[PUGL_SWAP_INTERVAL]);
  }
  MakeCurrentOrNone(previousDc, previous);
  return PUGL_SUCCESS;
}

void Destroy(PuglView* view)
{
  WglSurface* surface = Surface(view);
  if (!surface)
    return;
  if (surface->context)
  {
    if (wglGetCurrentContext() == surface->context)
      wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(surface->context);
    --gContexts;
  }
  delete surface;
  view->impl->surface = nullptr;
}

PuglStatus Enter(PuglView* view, const PuglExposeEvent* expose)
{
  WglSurface* surface = Surface(view);
  if (!surface || !surface->context)
    return PUGL_FAILURE;
  if (surface->depth < WglSurface::kMaxNesting)
  {
    surface->previousDc[surface->depth] = wglGetCurrentDC();
    surface->previousContext[surface->depth] = wglGetCurrentContext();
  }
  ++surface->depth;
  wglMakeCurrent(view->impl->hdc, surface->context);
  if (expose)
    BeginPaint(view->impl->hwnd, &surface->paint);
  return PUGL_SUCCESS;
}

PuglStatus Leave(PuglView* view, const PuglExposeEvent* expose)
{
  WglSurface* surface = Surface(view);
  if (!surface || surface->depth == 0)
    return PUGL_FAILURE;
  if (expose)
  {
    EndPaint(view->impl->hwnd, &surface->paint);
    SwapBuffers(view->impl->hdc);
  }
  if (--surface->depth < WglSurface::kMaxNesting)
    MakeCurrentOrNone(surface->previousDc[surface->depth], surface->previousContext[surface->depth]);
  return PUGL_SUCCESS;
}

void* GetContext(PuglView* view)
{
  WglSurface* surface = Surface(view);
  return surface ? surface->context : nullptr;
}

HMODULE Module() { return static_cast<HMODULE>(ThisModule()); }

// pugl's window procedure, under ours.
WNDPROC gPuglWindowProc = nullptr;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_GETDLGCODE)
  {
    // A dialog hosting the editor would take arrows, Tab and Enter from an open entry.
    auto* view = reinterpret_cast<PuglView*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    auto* window = view ? static_cast<PuglWindow*>(puglGetHandle(view)) : nullptr;
    if (window && window->HoldsKeyboard())
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
  }
  return CallWindowProcA(gPuglWindowProc, hwnd, message, wParam, lParam);
}

using GetDpiForWindowFunc = UINT(WINAPI*)(HWND);

GetDpiForWindowFunc DpiForWindow()
{
  // Windows 10 1607 and later; looked up at run time.
  static const auto func = reinterpret_cast<GetDpiForWindowFunc>(
    reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  return func;
}

} // namespace

int GlContextCount() { return gContexts; }

namespace detail {

ErrorGuard::ErrorGuard(void*) {}
ErrorGuard::~ErrorGuard() = default;

const PuglBackend* GlBackend()
{
  static const PuglBackend backend = {Configure, Create, Destroy, Enter, Leave, GetContext};
  return &backend;
}

const char* WindowClassName()
{
  // Two builds in one process, or a reload at another address, never share a class
  // whose window procedure points into another image.
  return ModuleLoadName();
}

void WorldFreed()
{
  // Fails while another editor of this module still has a window of the class: the
  // last one to close unregisters it.
  UnregisterClassA(WindowClassName(), Module());
}

void Show(PuglView* view)
{
  const auto hwnd = reinterpret_cast<HWND>(puglGetNativeView(view));
  auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
  if (proc != WindowProc)
  {
    gPuglWindowProc = proc;
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
  }
  // puglShow would take the keyboard from the host (its transport keys stop).
  ShowWindow(hwnd, SW_SHOWNA);
}

bool IsAlive(PuglWorld*, PuglView* view) { return IsWindow(reinterpret_cast<HWND>(puglGetNativeView(view))) != 0; }

int ConnectionFd(PuglWorld*) { return -1; }

// The text comes with WM_CHAR (pugl's text event), which follows the key press.
std::string KeyText(PuglWorld*, uint32_t, bool) { return {}; }

bool ModalStep(PuglWorld*, double timeout)
{
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(timeout * 1000.0), QS_ALLINPUT);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
  {
    if (msg.message == WM_QUIT)
    {
      PostQuitMessage(static_cast<int>(msg.wParam)); // for the host's own loop
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

double ScaleFactor(PuglView* view)
{
  if (auto dpi = DpiForWindow())
    if (const UINT d = dpi(reinterpret_cast<HWND>(puglGetNativeView(view))); d > 0)
      return d / 96.0;
  return puglGetScaleFactor(view);
}

uintptr_t TakeFocus(PuglView* view)
{
  const HWND previous = GetFocus();
  const auto hwnd = reinterpret_cast<HWND>(puglGetNativeView(view));
  if (previous != hwnd)
    SetFocus(hwnd);
  return reinterpret_cast<uintptr_t>(previous == hwnd ? nullptr : previous);
}

void ReturnFocus(PuglWorld*, PuglView* view, uintptr_t, uintptr_t previous)
{
  const auto hwnd = reinterpret_cast<HWND>(puglGetNativeView(view));
  const auto to = reinterpret_cast<HWND>(previous);
  if (GetFocus() == hwnd)
    SetFocus(to && IsWindow(to) ? to : GetParent(hwnd));
}

bool HoldsCapture(PuglView* view) { return GetCapture() == reinterpret_cast<HWND>(puglGetNativeView(view)); }

} // namespace detail
} // namespace iplug::platform
