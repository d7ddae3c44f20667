// The real editor window under Xvfb: NanoVG on Mesa's OpenGL, embedded into a
// host window, screenshots at 1x and 1.5x, and repeated opening and closing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "FakeDelegate.h"
#include "WindowFrame.h"
#include "OnScreen.h"
#include "framework/graphics/IGraphicsNanoVG.h"
#include "framework/vst3/view/IGraphicsVST3View.h"
#include "framework/graphics/ISVGControl.h"
#include "tools/host/StandaloneHostWindow.h"
#include "editor/size/EditorWindow.h"
#include "editor/controls/CornerScaleControl.h"

using namespace iplug;
using namespace onscreen;

namespace {

// The plug-in's editor hooks, laid out with the window frame only.
class Plugin : public test::FakeDelegate
{
public:
  Plugin()
  {
    mMakeGraphicsFunc = [this] { return window.MakeGraphics(); };
    mLayoutFunc = [](IGraphics* g) { test::LayoutWindowFrame(g); };
  }
  bool ConstrainEditorResize(int& w, int& h) const override { return window.ConstrainEditorResize(w, h); }
  void OnParentWindowResize(int w, int h) override { window.OnParentWindowResize(w, h); }
  EditorWindow window{*this};
};

void CheckEditorPixels(const Image& img, float scale)
{
  ExpectNear(img.At(5, 5, scale), 10, 10, 10, "background, top left");
  ExpectNear(img.At(440, 191, scale), 10, 10, 10, "background, centre");
  // The corner triangle: 36/255 of white over the background.
  ExpectNear(img.At(876, 378, scale), 44, 44, 44, "corner triangle");
  ExpectNear(img.At(867.5f, 369.5f, scale), 10, 10, 10, "above the triangle's diagonal");
}

TEST(EditorWindowOnScreen, ScreenshotsAtOneAndOneAndAHalf)
{
  REQUIRE_X();
  struct Case
  {
    float scale;
    int w, h;
    const char* file;
  };
  for (const Case& c : {Case{1.f, 880, 382, "editor_1x.png"}, Case{1.5f, 1320, 573, "editor_1.5x.png"}})
  {
    Plugin plugin;
    Steinberg::IPlugView* view = MakeVST3View(plugin);
    const std::string path = TempPng(c.file);
    int frames = 0;
    ASSERT_TRUE(RunEditorInOwnWindow(view, c.scale, 0.3, path.c_str(), [&] { ++frames; })) << c.scale;
    view->release();
    EXPECT_GT(frames, 0);
    Image img;
    ASSERT_TRUE(img.Load(path)) << path;
    EXPECT_EQ(img.w, c.w);
    EXPECT_EQ(img.h, c.h);
    CheckEditorPixels(img, c.scale);
    // The host resized to the content-scaled size and the plug-in remembers it.
    EXPECT_EQ(plugin.GetEditorWidth(), c.w);
  }
}

// The editor's graphics in a host window, laid out with the window frame.
struct FramedEditor
{
  HostWindow host{900, 400};
  Plugin plugin;
  IGraphicsNanoVG g{plugin, 880, 382, 60, 1.f};
  bool Open()
  {
    if (!host.display || !g.OpenWindow(host.Parent()))
      return false;
    test::LayoutWindowFrame(&g);
    return true;
  }
};

TEST(EditorWindowOnScreen, CapturesTheGlFrameAndRedrawsAtANewScale)
{
  REQUIRE_X();
  HostWindow host(1400, 700);
  ASSERT_NE(host.display, nullptr);
  Plugin plugin;
  IGraphicsNanoVG g(plugin, 880, 382, 60, 1.f);
  ASSERT_TRUE(g.OpenWindow(host.Parent()));
  plugin.SetUI(&g);
  test::LayoutWindowFrame(&g);
  // Text through NanoVG's font atlas, in the embedded condensed face.
  struct Label : IControl
  {
    using IControl::IControl;
    void Draw(IGraphics& gr) override
    {
      gr.DrawText(IText(40, COLOR_WHITE, "RobotoCondensed-Bold", EAlign::Near), "ULVANTO", mRECT);
    }
  };
  g.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
  g.AttachControl(new Label(IRECT(20, 20, 400, 80)));
  EXPECT_GE(g.GetPlatformEventFd(), 0);
  EXPECT_NE(g.GetNativeWindow(), 0u);
  const std::string path = TempPng("editor_capture.png");
  ASSERT_TRUE(g.SaveScreenshot(path.c_str()));
  Image img;
  ASSERT_TRUE(img.Load(path));
  EXPECT_EQ(img.w, 880);
  EXPECT_EQ(img.h, 382);
  CheckEditorPixels(img, 1.f);
  int brightest = 0, lit = 0;
  for (int y = 20; y < 80; ++y)
    for (int x = 20; x < 400; ++x)
    {
      const int v = img.At(static_cast<float>(x), static_cast<float>(y), 1.f).R;
      brightest = std::max(brightest, v);
      lit += v > 128;
    }
  EXPECT_GT(brightest, 240);
  EXPECT_GT(lit, 500); // glyph strokes, not a stray pixel
  ExpectNear(img.At(350, 50, 1.f), 10, 10, 10, "right of the text");

  // The clipboard round trip goes through the X server.
  ASSERT_TRUE(g.SetClipboardText("−"
                                 "3.5 dB"));
  std::string pasted;
  bool arrived = false;
  ASSERT_TRUE(g.RequestClipboardText([&](const std::string& t) {
    pasted = t;
    arrived = true;
  }));
  for (int i = 0; i < 1000 && !arrived; ++i)
  {
    g.OnTick();
    usleep(2000);
  }
  EXPECT_EQ(pasted, "−"
                    "3.5 dB");

  plugin.window.SetWindowScale(1.25f);
  ASSERT_TRUE(g.SaveScreenshot(path.c_str()));
  ASSERT_TRUE(img.Load(path));
  EXPECT_EQ(img.w, 1100);
  EXPECT_EQ(img.h, 478);
  CheckEditorPixels(img, 1.25f);
  plugin.SetUI(nullptr);
  g.CloseWindow();
}

TEST(EditorWindowOnScreen, SvgHolesStayEmptyOnScreen)
{
  REQUIRE_X();
  FramedEditor editor;
  ASSERT_TRUE(editor.Open());
  IGraphicsNanoVG& g = editor.g;
  // A square letter O three ways: the counter drawn the other way round (nonzero), the
  // same way under evenodd, and the same way under nonzero, which fills it.
  const std::string outer = "M0 0 H30 V30 H0 Z", same = "M10 10 H20 V20 H10 Z", reversed = "M10 10 V20 H20 V10 Z";
  auto letter = [&](const char* rule, const std::string& inner) {
    const std::string doc = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"30\">") +
                            "<path fill=\"#e82828\" fill-rule=\"" + rule + "\" d=\"" + outer + inner + "\"/></svg>";
    return ParseSVG(doc.data(), doc.size());
  };
  struct Case
  {
    const char* what;
    ISVG svg;
    bool holeEmpty;
    IRECT r;
  };
  const Case cases[] = {
    {"nonzero, counter reversed", letter("nonzero", reversed), true, IRECT(40, 40, 160, 160)},
    {"evenodd, counter the same way", letter("evenodd", same), true, IRECT(200, 40, 320, 160)},
    {"nonzero, counter the same way", letter("nonzero", same), false, IRECT(360, 40, 480, 160)},
  };
  for (const Case& c : cases)
  {
    ASSERT_TRUE(c.svg.IsValid()) << c.what;
    g.AttachControl(new ISVGControl(c.r, c.svg));
  }
  // The logo at 128 units high, so that it can be looked at.
  g.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
  const ISVG logo = g.LoadSVG("ulvanto-lockup.svg", "px", 72);
  ASSERT_TRUE(logo.IsValid());
  g.AttachControl(new ISVGControl(IRECT(40, 220, 40 + logo.W() * 2, 348), logo));
  const std::string path = TempPng("editor_svg.png");
  ASSERT_TRUE(g.SaveScreenshot(path.c_str()));
  Image img;
  ASSERT_TRUE(img.Load(path));
  for (const Case& c : cases)
  {
    ExpectNear(img.At(c.r.L + 20, c.r.MH(), 1.f), 232, 40, 40, c.what);
    if (c.holeEmpty)
      ExpectNear(img.At(c.r.MW(), c.r.MH(), 1.f), 10, 10, 10, c.what);
    else
      ExpectNear(img.At(c.r.MW(), c.r.MH(), 1.f), 232, 40, 40, c.what);
  }
  // The mark's ring at 42 % white over the background, empty inside above the bars.
  ExpectNear(img.At(40 + 64, 220 + 2 * 5, 1.f), 111, 111, 111, "logo ring");
  ExpectNear(img.At(40 + 64, 220 + 2 * 12, 1.f), 10, 10, 10, "inside the ring");
  g.CloseWindow();
}

TEST(EditorWindowOnScreen, MessageBoxIsDrawnOverTheEditorAndAnswered)
{
  REQUIRE_X();
  FramedEditor editor;
  ASSERT_TRUE(editor.Open());
  IGraphicsNanoVG& g = editor.g;
  ASSERT_TRUE(g.SaveScreenshot(TempPng("editor_before_box.png").c_str())); // mapped and drawn
  const auto child = static_cast<Window>(g.GetNativeWindow());

  // Another client watches the window until the box shows, then presses Return.
  std::atomic<bool> sawBox{false};
  std::thread user([&] {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
      return;
    for (int i = 0; i < 500 && !sawBox; ++i)
    {
      if (XImage* img = XGetImage(d, child, 0, 0, 880, 382, AllPlanes, ZPixmap))
      {
        const unsigned long centre = XGetPixel(img, 440, 200), corner = XGetPixel(img, 5, 5);
        if ((centre & 0xff) == 36 && (corner & 0xff) < 8)
        {
          sawBox = true;
          std::vector<unsigned char> rgb;
          for (int y = 0; y < 382; ++y)
            for (int x = 0; x < 880; ++x)
            {
              const unsigned long p = XGetPixel(img, x, y);
              rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                     static_cast<unsigned char>(p)});
            }
          stbi_write_png(TempPng("editor_message_box.png").c_str(), 880, 382, 3, rgb.data(), 880 * 3);
        }
        XDestroyImage(img);
      }
      if (!sawBox)
        usleep(10000);
    }
    SendKey(d, child, XK_Return, 0);
    XCloseDisplay(d);
  });
  const EMsgBoxResult answer =
    g.ShowMessageBox("Could not save the preset: the folder is read-only.", "Ulvanto", kMB_YESNO);
  user.join();
  EXPECT_TRUE(sawBox);
  EXPECT_EQ(answer, kYES);
  EXPECT_FALSE(g.IsInModal());
  g.CloseWindow();
}

TEST(EditorWindowOnScreen, ClosesAfterTheHostDestroyedItsWindow)
{
  REQUIRE_X();
  Plugin plugin;
  Steinberg::IPlugView* view = MakeVST3View(plugin);
  {
    HostWindow host(900, 400);
    ASSERT_NE(host.display, nullptr);
    ASSERT_EQ(view->attached(host.Parent(), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
    plugin.GetUI()->OnTick();
  } // the parent, and the editor's window inside it, are gone
  plugin.GetUI()->OnTick();
  // A box over a window that is gone cannot be answered: no answer, no hang.
  EXPECT_EQ(plugin.ShowMessageBox("Replace it?", "Ulvanto", iplug::kMB_YESNO), iplug::kNoResult);
  EXPECT_EQ(view->removed(), Steinberg::kResultOk);
  view->release();
}

// An embedder that speaks XEmbed (the SDK's own editor host does) reads the window's
// XEmbed information when the window appears in its own, and maps it itself.
TEST(EditorWindowOnScreen, AnXEmbedHostFindsTheInformationWhenTheWindowAppears)
{
  REQUIRE_X();
  HostWindow host(900, 400);
  ASSERT_NE(host.display, nullptr);
  XSelectInput(host.display, host.window, SubstructureNotifyMask);
  XSync(host.display, False);
  Plugin plugin;
  Steinberg::IPlugView* view = MakeVST3View(plugin);
  ASSERT_EQ(view->attached(host.Parent(), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
  Window created = 0;
  for (int i = 0; i < 200 && !created; ++i)
  {
    while (!created && XPending(host.display))
    {
      XEvent e;
      XNextEvent(host.display, &e);
      if (e.type == CreateNotify && e.xcreatewindow.parent == host.window)
        created = e.xcreatewindow.window;
    }
    if (!created)
      usleep(10000);
  }
  ASSERT_NE(created, 0u);
  const Atom info = XInternAtom(host.display, "_XEMBED_INFO", True);
  ASSERT_NE(info, static_cast<Atom>(None));
  // The embedder's messages go by this atom; on a bare server nothing else creates it.
  EXPECT_NE(XInternAtom(host.display, "_XEMBED", True), static_cast<Atom>(None));
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(host.display, created, info, 0, 2, False, info, &type, &format, &items, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(type, info);
  EXPECT_EQ(format, 32);
  ASSERT_EQ(items, 2u);
  const long* fields = reinterpret_cast<const long*>(data);
  EXPECT_EQ(fields[0], 0); // protocol version
  EXPECT_EQ(fields[1], 0); // no flags: the embedder maps the window
  XFree(data);
  EXPECT_EQ(view->removed(), Steinberg::kResultOk);
  view->release();
}

int OpenDescriptors()
{
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd"))
  {
    while (readdir(d))
      ++n;
    closedir(d);
  }
  return n;
}

TEST(EditorWindowOnScreen, OpensAndClosesTwentyTimes)
{
  REQUIRE_X();
  HostWindow host(900, 400);
  ASSERT_NE(host.display, nullptr);
  Plugin plugin;
  int fdsAfterFirst = -1;
  for (int i = 0; i < 20; ++i)
  {
    Steinberg::IPlugView* view = MakeVST3View(plugin);
    ASSERT_EQ(view->attached(host.Parent(), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk) << i;
    IGraphics* g = plugin.GetUI();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->NControls(), 2);
    EXPECT_GE(g->GetPlatformEventFd(), 0);
    g->OnTick();
    EXPECT_EQ(view->removed(), Steinberg::kResultOk);
    EXPECT_EQ(plugin.GetUI(), nullptr);
    view->release();
    if (i == 0)
      fdsAfterFirst = OpenDescriptors();
  }
  // Every window's display connection is closed again.
  EXPECT_EQ(OpenDescriptors(), fdsAfterFirst);
}

} // namespace
