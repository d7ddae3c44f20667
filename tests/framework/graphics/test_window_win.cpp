// The editor in a Win32 host window, under wine with an X server (tools/windows.sh
// runs these against its private Xvfb): contexts, windows and timers balance over
// many openings, the module's window class goes with the module, the host keeps the
// keyboard focus, and the frame tick runs from the host's own message loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "FakeDelegate.h"
#include "framework/graphics/IGraphicsNanoVG.h"
#include "framework/vst3/view/IGraphicsVST3View.h"
#include "framework/graphics/platform_PuglWindow.h"
#include "framework/platform/Timer.h"
#include "support/WinHostWindow.h"
#include "tools/host/VstHost.h"

using namespace iplug;
using namespace Steinberg;

namespace {

using HostWindow = testsupport::WinHostWindow;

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

// The module's idle timer window of this thread (made in initialize) and its class name.
HWND ModuleTimerWindow(HINSTANCE module, std::wstring& className)
{
  for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) != nullptr;)
  {
    wchar_t name[256] = {};
    if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() && GetClassNameW(w, name, 256) > 0 &&
        platform::IsTimerWindowClass(name) &&
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w, GWLP_HINSTANCE)) == module)
    {
      className = name;
      return w;
    }
  }
  return nullptr;
}

TEST(WinEditor, TheWindowClassesGoWithTheModuleAndAReloadOpensAgain)
{
  HostWindow host;
  std::string className;
  // This executable's own timer class (its platform layer is linked in): the module's must differ.
  const std::wstring ownTimerClass = platform::TimerWindowClassName();
  auto ownTimer = platform::CreateTimer([] {}, 1000);
  ASSERT_TRUE(ownTimer);
  for (int round = 0; round < 2; ++round)
  {
    std::string err;
    vsthost::LoadedPlugin loaded;
    ASSERT_TRUE(vsthost::LoadPlugin(ULVANTO_BUNDLE_PATH, loaded, err)) << err;
    // The idle timer's class: the build's name and version, then the module's address.
    std::wstring timerClass;
    HMODULE module = nullptr; // the one the factory's virtual table lies in
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       *reinterpret_cast<LPCWSTR const*>(loaded.module->Factory()), &module);
    ASSERT_NE(module, GetModuleHandleW(nullptr));
    ASSERT_NE(ModuleTimerWindow(module, timerClass), nullptr) << round;
    char address[40] = {};
    std::snprintf(address, sizeof address, "-%p", static_cast<void*>(module));
    const std::wstring suffix(address, address + std::strlen(address));
    EXPECT_EQ(timerClass.rfind(L"IPlugIdleTimerWindow-Ulvanto-", 0), 0u);
    EXPECT_EQ(timerClass.substr(timerClass.size() - std::min(timerClass.size(), suffix.size())), suffix);
    EXPECT_NE(timerClass, ownTimerClass);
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
    WNDCLASSEXW timerWc{};
    timerWc.cbSize = sizeof(timerWc);
    EXPECT_FALSE(GetClassInfoExW(module, timerClass.c_str(), &timerWc)) << "the timer class outlived terminate";
    loaded.module.reset();
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), ownTimerClass.c_str(), &wc))
    << "the module took another build's timer class with it";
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

// Capture taken away mid-drag (another window takes it, or it is released and the
// editor only hears WM_CAPTURECHANGED): the frame tick ends the drag, the host's log
// closes every gesture it opened, and the next click edits again.
TEST(WinEditor, CaptureTakenMidDragEndsTheGestureAtTheFrameTick)
{
  HostWindow host;
  std::string err;
  vsthost::LoadedPlugin loaded;
  ASSERT_TRUE(vsthost::LoadPlugin(ULVANTO_BUNDLE_PATH, loaded, err)) << err;
  IPlugView* view = loaded.plugin->CreateView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->attached(host.hwnd, kPlatformTypeHWND), kResultOk);
  HostWindow::Pump(200);
  const HWND editor = GetWindow(host.hwnd, GW_CHILD);
  ASSERT_NE(editor, nullptr);
  auto& edits = loaded.plugin->Log().edits;
  // Every gesture the log opened is closed, one by one per parameter.
  auto balanced = [&edits] {
    std::map<uint32_t, int> open;
    for (const auto& e : edits)
      open[e.id] += e.kind == 'b' ? 1 : e.kind == 'e' ? -1 : 0;
    return std::all_of(open.begin(), open.end(), [](const auto& o) { return o.second == 0; });
  };
  auto opened = [&edits](size_t from) {
    return std::count_if(edits.begin() + static_cast<std::ptrdiff_t>(from), edits.end(),
                         [](const auto& e) { return e.kind == 'b'; });
  };
  const LPARAM knob = MAKELPARAM(611, 178), above = MAKELPARAM(611, 150); // the limiter's threshold at 1x

  struct Case
  {
    const char* name;
    bool anotherWindow; // else released, as a system menu or drag loop does
  };
  for (const Case c : {Case{"another window takes it", true}, Case{"released", false}})
  {
    SCOPED_TRACE(c.name);
    const size_t start = edits.size();
    PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, knob);
    PostMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, above);
    HostWindow::Pump(100);
    ASSERT_EQ(GetCapture(), editor) << "the press took the capture";
    ASSERT_GE(opened(start), 1) << "the press opened no gesture";
    ASSERT_FALSE(balanced());
    if (c.anotherWindow)
      SetCapture(host.hwnd);
    else
      ReleaseCapture();
    HostWindow::Pump(100);
    EXPECT_TRUE(balanced()) << "the gesture was left open";
    if (c.anotherWindow)
      ReleaseCapture();

    // The next press and release: a gesture of its own, closed again.
    const size_t next = edits.size();
    HostWindow::Pump(600); // no double click with the press before
    PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, knob);
    PostMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, above);
    PostMessageA(editor, WM_LBUTTONUP, 0, above);
    HostWindow::Pump(100);
    EXPECT_GE(opened(next), 1) << "the next click did not edit";
    EXPECT_TRUE(balanced());
    EXPECT_EQ(GetCapture(), nullptr);
    HostWindow::Pump(600);
  }
  view->removed();
  view->release();
}

// The screen scale is the editor window's DPI / 96 where the system tells it
// (GetDpiForWindow), and the host's content scale wins over it, frame ticks after
// too. tools/windows.sh runs this again with the prefix's DPI at 144 and
// ULVANTO_EXPECT_DPI=144: a scale of 1.5, an editor of 1320 x 573.
TEST(WinEditor, TheScreenScaleFollowsTheWindowsDpiUnlessTheHostSetsOne)
{
  using DpiForWindowFunc = UINT(WINAPI*)(HWND);
  const auto dpiForWindow = reinterpret_cast<DpiForWindowFunc>(
    reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (!dpiForWindow)
    GTEST_SKIP() << "no GetDpiForWindow on this system: the scale is pugl's";
  HostWindow host;
  Editor e;
  ASSERT_EQ(e.view->attached(host.hwnd, kPlatformTypeHWND), kResultOk);
  HostWindow::Pump(100);
  const HWND editor = GetWindow(host.hwnd, GW_CHILD);
  ASSERT_NE(editor, nullptr);
  const UINT dpi = dpiForWindow(editor);
  if (const char* expected = std::getenv("ULVANTO_EXPECT_DPI"))
  {
    ASSERT_EQ(dpi, static_cast<UINT>(std::atoi(expected))) << "the system's DPI is not the one set";
  }
  ASSERT_GT(dpi, 0u);
  IGraphics* g = e.view->GetGraphics();
  ASSERT_NE(g, nullptr);
  auto clientSize = [editor] {
    RECT r{};
    GetClientRect(editor, &r);
    return std::pair<int, int>(r.right - r.left, r.bottom - r.top);
  };
  const float scale = static_cast<float>(dpi) / 96.f;
  EXPECT_FLOAT_EQ(g->GetScreenScale(), scale);
  EXPECT_EQ(clientSize(),
            std::make_pair(IGraphics::PhysicalSize(880, 1.f, scale), IGraphics::PhysicalSize(382, 1.f, scale)));
  for (const float hostScale : {1.f, 2.f, 1.5f})
  {
    SCOPED_TRACE(hostScale);
    EXPECT_EQ(e.view->setContentScaleFactor(hostScale), kResultTrue);
    HostWindow::Pump(100); // frame ticks, which look at the window's DPI again
    EXPECT_FLOAT_EQ(g->GetScreenScale(), hostScale);
    EXPECT_EQ(clientSize(), std::make_pair(IGraphics::PhysicalSize(880, 1.f, hostScale),
                                           IGraphics::PhysicalSize(382, 1.f, hostScale)));
  }
  e.view->removed();
}
