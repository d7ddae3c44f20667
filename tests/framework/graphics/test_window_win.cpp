// The editor in a Win32 host window, under wine with an X server (tools/windows.sh
// runs these against its private Xvfb): contexts, windows and timers balance over
// many openings, the module's window class goes with the module, the host keeps the
// keyboard focus, and the frame tick runs from the host's own message loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "FakeDelegate.h"
#include "framework/graphics/IGraphicsNanoVG.h"
#include "framework/graphics/vst3/IGraphicsVST3View.h"
#include "framework/graphics/platform_PuglWindow.h"
#include "tools/host/VstHost.h"

using namespace iplug;
using namespace Steinberg;

namespace {

// A top-level host window of the test's own, with a window procedure that counts
// its timer messages.
class HostWindow
{
public:
  HostWindow()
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
  ~HostWindow()
  {
    DestroyWindow(hwnd);
    Pump(10);
  }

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

  HWND hwnd = nullptr;

private:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
};

int ThreadWindows()
{
  int n = 0;
  EnumThreadWindows(
    GetCurrentThreadId(),
    [](HWND top, LPARAM p) {
      ++*reinterpret_cast<int*>(p);
      EnumChildWindows(
        top, [](HWND, LPARAM q) { return ++*reinterpret_cast<int*>(q), TRUE; }, p);
      return TRUE;
    },
    reinterpret_cast<LPARAM>(&n));
  return n;
}

// Counts the frame ticks (each polls every control) and keeps what an entry committed.
class Probe : public IControl
{
public:
  Probe(int& ticks, std::string& typed) : IControl(IRECT(10, 10, 200, 30)), mTicks(ticks), mTyped(typed) {}
  bool IsDirty() override
  {
    ++mTicks;
    return IControl::IsDirty();
  }
  void OnTextEntryCompletion(const char* str, int) override { mTyped = str; }
  void Draw(IGraphics&) override {}

private:
  int& mTicks;
  std::string& mTyped;
};

// An editor on the NanoVG back end, as the plug-in builds one.
struct Editor
{
  test::FakeDelegate dlg;
  IGraphicsVST3View* view = nullptr;
  Probe* probe = nullptr;
  int ticks = 0;
  std::string typed;

  Editor()
  {
    dlg.mMakeGraphicsFunc = [this] { return new IGraphicsNanoVG(dlg, 880, 382); };
    dlg.mLayoutFunc = [this](IGraphics* g) {
      g->AttachPanelBackground(IColor(255, 10, 10, 10));
      probe = new Probe(ticks, typed);
      g->AttachControl(probe);
    };
    view = new IGraphicsVST3View(dlg);
  }
  ~Editor() { view->release(); }
};

} // namespace

TEST(WinEditor, OpeningTwentyTimesLeavesNoContextWindowOrTimerBehind)
{
  HostWindow host;
  const int windowsBefore = ThreadWindows();
  const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  ASSERT_EQ(platform::GlContextCount(), 0);
  for (int i = 0; i < 20; ++i)
  {
    Editor e;
    ASSERT_EQ(e.view->attached(host.hwnd, kPlatformTypeHWND), kResultOk) << i;
    EXPECT_EQ(platform::GlContextCount(), 1) << i;
    HostWindow::Pump(i == 0 ? 300 : 60);
    // The frame tick comes from the host's loop alone: nothing here calls the view.
    EXPECT_GT(e.ticks, 0) << i;
    EXPECT_EQ(e.view->removed(), kResultOk);
    EXPECT_EQ(platform::GlContextCount(), 0) << i;
    const int ticks = e.ticks;
    HostWindow::Pump(60);
    EXPECT_EQ(e.ticks, ticks) << "a timer outlived the editor";
  }
  EXPECT_EQ(ThreadWindows(), windowsBefore);
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore + 2);
}

TEST(WinEditor, OpeningLeavesTheHostsFocusAndAnEntryGivesItBack)
{
  HostWindow host;
  ASSERT_EQ(GetFocus(), host.hwnd);
  Editor e;
  ASSERT_EQ(e.view->attached(host.hwnd, kPlatformTypeHWND), kResultOk);
  HostWindow::Pump(200);
  EXPECT_EQ(GetFocus(), host.hwnd) << "the editor took the keyboard on opening";

  // A text entry takes the keyboard and, in a dialog, every key; closing gives it back.
  IGraphics* g = e.view->GetGraphics();
  ASSERT_NE(g, nullptr);
  const HWND editor = GetWindow(host.hwnd, GW_CHILD);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(SendMessageA(editor, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, 0);
  g->CreateTextEntry(*e.probe, IText(12.f), IRECT(10, 10, 200, 30), "");
  HostWindow::Pump(50);
  EXPECT_EQ(GetFocus(), editor);
  EXPECT_NE(SendMessageA(editor, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, 0);
  for (char c : std::string("-3.5"))
    PostMessageA(editor, WM_CHAR, static_cast<WPARAM>(c), 1);
  PostMessageA(editor, WM_KEYDOWN, VK_RETURN, 1);
  HostWindow::Pump(100);
  EXPECT_EQ(e.typed, "-3.5");
  EXPECT_EQ(GetFocus(), host.hwnd) << "the keyboard did not come back";
  e.view->removed();
}

TEST(WinEditor, TheWindowClassGoesWithTheModuleAndAReloadOpensAgain)
{
  HostWindow host;
  std::string className;
  for (int round = 0; round < 2; ++round)
  {
    std::string err;
    vsthost::LoadedPlugin loaded;
    ASSERT_TRUE(vsthost::LoadPlugin(ULVANTO_BUNDLE_PATH, loaded, err)) << err;
    IPlugView* view = loaded.plugin->CreateView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->attached(host.hwnd, kPlatformTypeHWND), kResultOk) << round;
    HostWindow::Pump(100);
    const HWND editor = GetWindow(host.hwnd, GW_CHILD);
    ASSERT_NE(editor, nullptr);
    char name[128] = {};
    GetClassNameA(editor, name, sizeof name);
    EXPECT_EQ(std::string(name).rfind("Ulvanto-", 0), 0u) << name;
    className = name;
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(editor, GWLP_HINSTANCE));
    view->removed();
    view->release();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    EXPECT_FALSE(GetClassInfoExA(instance, className.c_str(), &wc)) << "the class outlived its last window";
    loaded.plugin.reset();
    loaded.module.reset();
  }
}

namespace {
int gHostTimerCalls = 0;
IGraphicsVST3View* gViewToRemove = nullptr;
} // namespace

TEST(WinEditor, AQuestionKeepsTheHostsTimersRunningAndSurvivesRemoval)
{
  HostWindow host;
  Editor e;
  ASSERT_EQ(e.view->attached(host.hwnd, kPlatformTypeHWND), kResultOk);
  HostWindow::Pump(100);
  // The host's own timer keeps firing while the question waits; its fifth call
  // closes the editor, as a host closing the plug-in window would.
  gHostTimerCalls = 0;
  gViewToRemove = e.view;
  SetTimer(host.hwnd, 7, 10, [](HWND, UINT, UINT_PTR, DWORD) {
    if (++gHostTimerCalls == 5 && gViewToRemove)
      gViewToRemove->removed();
  });
  ASSERT_TRUE(e.dlg.mMessageBoxFunc);
  const auto ask = e.dlg.mMessageBoxFunc; // the delegate's own is cleared by the removal
  const EMsgBoxResult answer = ask("Overwrite the preset?", "Save", kMB_YESNO);
  KillTimer(host.hwnd, 7);
  gViewToRemove = nullptr;
  EXPECT_GE(gHostTimerCalls, 5);
  EXPECT_EQ(answer, kNoResult);
  EXPECT_EQ(e.view->GetGraphics(), nullptr);
  EXPECT_EQ(platform::GlContextCount(), 0) << "the removed editor was not deleted after its question";
}
