#pragma once
// A top-level host window for the editor's tests on Windows (under wine with an X
// server: tools/windows.sh), and the host's message loop.
#include <windows.h>

namespace testsupport {

class WinHostWindow
{
public:
  WinHostWindow()
  {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "WinEditorTestHost";
    RegisterClassExA(&wc);
    hwnd = CreateWindowExA(0, wc.lpszClassName, "host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 900, 420, nullptr,
                           nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetFocus(hwnd);
    Pump(50);
  }
  ~WinHostWindow()
  {
    DestroyWindow(hwnd);
    Pump(10);
  }
  WinHostWindow(const WinHostWindow&) = delete;
  WinHostWindow& operator=(const WinHostWindow&) = delete;

  // The host's message loop: every message of the thread, for about ms milliseconds.
  static void Pump(DWORD ms)
  {
    const ULONGLONG end = GetTickCount64() + ms;
    do
    {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount64() < end);
  }

  // The loop until done() holds, for at most about ms milliseconds; done()'s last answer.
  template <class Done> static bool PumpUntil(Done done, DWORD ms)
  {
    const ULONGLONG end = GetTickCount64() + ms;
    while (!done())
    {
      if (GetTickCount64() >= end)
        return false;
      Pump(10);
    }
    return true;
  }

  HWND hwnd = nullptr;

private:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
};

} // namespace testsupport
