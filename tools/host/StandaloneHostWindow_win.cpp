// The host's side of an editor on Windows: a top-level window as the view's parent, a
// plug frame that resizes it, its message loop, and a capture of what it shows.
#include "tools/host/StandaloneHostWindow.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include "stb_image_write.h"
#include "framework/IPlugRefCount.h"
#include "framework/vst3/IPlugVST3Query.h"

using namespace Steinberg;

namespace iplug {

namespace {

using Clock = std::chrono::steady_clock;
// Used both to create the window and to work out its outer size, which must agree. WS_CLIPCHILDREN
// keeps the host's black background from being painted over the view's child window.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr const char* kClassName = "IPlugEditorHostWindow";

// Only a plug frame, with no run loop to offer: timers and input reach the view as messages of
// this thread, which RunMessages dispatches.
class HostFrame : public IPlugFrame
{
public:
  explicit HostFrame(HWND window) : mWindow(window) {}
  virtual ~HostFrame() = default;

  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
  {
    if (!view || !newSize || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
      return kInvalidArgument;
    // The parent is resized before the view hears of it, so onSize finds the room already there.
    SetClientSize(newSize->getWidth(), newSize->getHeight());
    return view->onSize(newSize);
  }

  void SetClientSize(int w, int h)
  {
    // The rectangle starts as the client area and is grown by the borders and caption, so left and
    // top turn negative. With 8 pixel borders, a width of 800 runs from -8 to 808, an outer width
    // of 816.
    RECT r{0, 0, w, h};
    AdjustWindowRectEx(&r, kStyle, FALSE, 0);
    SetWindowPos(mWindow, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    mWidth = w;
    mHeight = h;
  }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    return QueryInterfaces<IPlugFrame>(this, iid, obj);
  }
  uint32 PLUGIN_API addRef() override { return mRefCount.AddRef(); }
  uint32 PLUGIN_API release() override { return mRefCount.Release(this); }

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

private:
  iplug::RefCount mRefCount;
  HWND mWindow;
  int mWidth = 0, mHeight = 0;
};

// Dispatches every message of the thread that is waiting, then waits up to ms for more.
void RunMessages(DWORD ms)
{
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
  {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // No handles are given, so a new message or the timeout ends the wait. The message itself is
  // dispatched by the next call; with ms at 0 this returns at once.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
}

// What the client area shows on screen, children included, as an RGBA PNG.
bool SaveClientPng(HWND window, int width, int height, const char* path)
{
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // The copy comes from the screen and not from the window's own context, so a window lying on top
  // would be in the picture too.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height; // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap && bits)
  {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY) != 0;
    // The bitmap has to leave the context first, as DeleteObject does not delete one that is still
    // selected.
    SelectObject(memory, old);
    if (ok)
    {
      std::vector<unsigned char> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
      const auto* bgra = static_cast<const unsigned char*>(bits);
      for (size_t i = 0; i < rgba.size(); i += 4)
      {
        // GDI stores blue first: bytes 10, 20, 30 become 30, 20, 10. The fourth byte carries no
        // usable alpha and is set opaque.
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = 255;
      }
      stbi_flip_vertically_on_write(0);
      ok = stbi_write_png(path, width, height, 4, rgba.data(), width * 4) != 0;
    }
  }
  if (bitmap)
    DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

} // namespace

bool RunEditorInOwnWindow(IPlugView* view, float scale, double seconds, const char* pngPath,
                          std::function<void()> perFrame)
{
  if (!view || view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue)
    return false;
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kClassName;
  // Remembered so that the class is unregistered only by the call that registered it.
  const bool registered = RegisterClassExA(&wc) != 0;

  ViewRect size;
  view->getSize(&size);
  // The 100 x 100 is a placeholder; SetClientSize replaces it before the window is shown.
  HWND window = CreateWindowExA(0, kClassName, "Editor", kStyle, 0, 0, 100, 100, nullptr, nullptr, instance, nullptr);
  if (!window)
  {
    if (registered)
      UnregisterClassA(kClassName, instance);
    return false;
  }
  auto* frame = new HostFrame(window);
  frame->SetClientSize(std::max(1, size.getWidth()), std::max(1, size.getHeight()));
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  bool ok = false;
  view->setFrame(frame);
  if (view->attached(window, kPlatformTypeHWND) == kResultOk)
  {
    // Given after attaching, with the frame already set, so a view that wants another size for the
    // scale can ask through resizeView.
    standalone::SetContentScale(view, scale);
    const auto start = Clock::now();
    const auto end = standalone::RunEnd(start, seconds);
    auto nextFrame = start;
    while (Clock::now() < end)
    {
      const auto now = Clock::now();
      if (now >= nextFrame)
      {
        if (perFrame)
          perFrame();
        nextFrame += std::chrono::milliseconds(16);
      }
      // The clock is read again because perFrame may have used up part of the time. A negative
      // rest is raised to 0, as it would turn into a huge wait in a DWORD.
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(end, nextFrame) - Clock::now());
      RunMessages(static_cast<DWORD>(std::max<long long>(0, wait.count())));
    }
    // Lets pending paints run before the screen is copied.
    RunMessages(0);
    ok = true;
    if (pngPath && *pngPath)
      ok = SaveClientPng(window, frame->Width(), frame->Height(), pngPath);
    view->removed();
  }
  view->setFrame(nullptr);
  DestroyWindow(window);
  // Clears what the destroyed window left in the queue; the class can be unregistered only once
  // its window is gone.
  RunMessages(0);
  if (registered)
    UnregisterClassA(kClassName, instance);
  frame->release();
  return ok;
}

} // namespace iplug
