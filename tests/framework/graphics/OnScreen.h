#pragma once
// What the on-screen tests share: a private Xvfb for the test binary (the tests
// skip without one), a stand-in for the host's window, and PNG pixels.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "XvfbServer.h"
#include "framework/graphics/structs/IGraphicsStructs.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace onscreen {

using iplug::IColor;

// Mesa's software renderer keeps some memory per GL context until the process
// ends (in LLVM's JIT); that is the driver's, not the editor's. The driver stays
// loaded so that its frames can be told apart from ours.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions()
{
  return "leak:libLLVM\nleak:swrast_dri.so\nleak:libGLX_mesa.so\nleak:libglapi.so\n";
}

inline void KeepGlDriverLoaded()
{
  for (const char* lib : {"libGLX_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
}

inline test::XvfbServer* gServer = nullptr;
inline std::string gSkipReason;
// The private server's screen; a test binary may set another before its tests start.
inline std::string gScreen = "2048x1536x24";

class XvfbEnvironment : public ::testing::Environment
{
public:
  void SetUp() override
  {
    KeepGlDriverLoaded();
    gServer = new test::XvfbServer();
    if (!gServer->Start(gSkipReason, gScreen))
      gSkipReason = "no X server for the window tests: " + gSkipReason;
  }
  void TearDown() override
  {
    delete gServer;
    gServer = nullptr;
  }
};

inline const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

#define REQUIRE_X()                                                                                                    \
  if (!gSkipReason.empty())                                                                                            \
  GTEST_SKIP() << gSkipReason

struct Image
{
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
  bool Load(const std::string& path)
  {
    int n = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!p)
      return false;
    rgba.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    stbi_image_free(p);
    return true;
  }
  // The pixel under design point (x, y) at the given scale.
  IColor At(float x, float y, float scale) const
  {
    const int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
    const unsigned char* p = &rgba[(static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)) * 4u];
    return IColor(255, p[0], p[1], p[2]);
  }
};

inline void ExpectNear(const IColor& c, int r, int g, int b, const char* where)
{
  EXPECT_NEAR(c.R, r, 3) << where;
  EXPECT_NEAR(c.G, g, 3) << where;
  EXPECT_NEAR(c.B, b, 3) << where;
}

inline std::string TempPng(const char* name) { return std::string(ULVANTO_BINARY_DIR) + "/" + name; }

// A plain X window standing in for the host's.
struct HostWindow
{
  Display* display = XOpenDisplay(nullptr);
  Window window = 0;
  HostWindow(int w, int h)
  {
    if (!display)
      return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(w),
                                 static_cast<unsigned>(h), 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
  }
  ~HostWindow()
  {
    if (!display)
      return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  void* Parent() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }
};

// A user's key presses, as another X client sends them to the window.
inline void SendKey(Display* d, Window w, KeySym sym, unsigned state)
{
  XKeyEvent key{};
  key.type = KeyPress;
  key.display = d;
  key.window = w;
  key.root = DefaultRootWindow(d);
  key.keycode = XKeysymToKeycode(d, sym);
  key.state = state;
  key.same_screen = True;
  XSendEvent(d, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  XFlush(d);
}

} // namespace onscreen
