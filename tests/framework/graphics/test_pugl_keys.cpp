// The platform window's keyboard and focus events, as pugl delivers them: keys
// with modifiers and special keys, the input method's text, and typing from the
// keyboard map alone where X has no input method (no text events follow).
#include <gtest/gtest.h>

#include "OnScreen.h"
#include "framework/graphics/platform_PuglWindow.h"

extern "C" {
#include "pugl/pugl.h"
}

using namespace iplug;
using namespace onscreen;

namespace {

struct Recorder : platform::PuglWindow::Handler
{
  void OnGlCreate() override {}
  void OnGlDestroy() override {}
  void OnExpose() override {}
  void OnButton(bool, int, float, float, const IMouseMod&, double) override {}
  void OnMotion(float, float, const IMouseMod&) override {}
  void OnScroll(float, float, float, const IMouseMod&) override {}
  void OnPointerOut() override { log.push_back("out"); }
  void OnKey(float, float, const IKeyPress& k) override
  {
    log.push_back("key " + std::to_string(k.VK) + " [" + k.utf8 + "]" + (k.S ? " S" : "") + (k.C ? " C" : ""));
  }
  void OnFocusOut() override { log.push_back("focus out"); }
  void OnPointerGrabbed() override { log.push_back("grabbed"); }
  std::vector<std::string> log;
};

TEST(PuglKeys, KeysTextFocusAndGrabs)
{
  REQUIRE_X();
  Recorder rec;
  platform::PuglWindow window(rec);
  ASSERT_TRUE(window.Open(0, 200, 100, "keys"));
  window.Update(0.0);
  rec.log.clear();
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  auto key = [&](uint32_t k, KeySym sym, uint32_t mods) {
    PuglEvent e{};
    e.key.type = PUGL_KEY_PRESS;
    e.key.key = k;
    e.key.keycode = XKeysymToKeycode(d, sym);
    e.key.state = mods;
    window.Dispatch(&e);
  };
  auto text = [&](const char* s) {
    PuglEvent e{};
    e.text.type = PUGL_TEXT;
    std::snprintf(e.text.string, sizeof e.text.string, "%s", s);
    window.Dispatch(&e);
  };
  auto other = [&](PuglEventType type, PuglCrossingMode mode) {
    PuglEvent e{};
    e.type = type;
    e.crossing.mode = mode;
    window.Dispatch(&e);
  };
  // No input method: the key's own text, shifted by the keyboard map.
  key(',', XK_comma, PUGL_MOD_SHIFT);
  key('5', XK_5, 0);
  window.Update(0.0);
  // An input method: its text replaces the key's, and its control characters are dropped.
  key('a', XK_a, 0);
  text("\xC3\xA4");
  key('v', XK_v, PUGL_MOD_CTRL);
  text("\x16");
  key(PUGL_KEY_BACKSPACE, XK_BackSpace, 0);
  key(PUGL_KEY_LEFT, XK_Left, PUGL_MOD_SHIFT);
  key('\r', XK_Return, 0);
  key(PUGL_KEY_SHIFT_L, XK_Shift_L, 0); // a modifier alone types nothing
  other(PUGL_POINTER_OUT, PUGL_CROSSING_GRAB);
  other(PUGL_POINTER_OUT, PUGL_CROSSING_NORMAL);
  other(PUGL_FOCUS_OUT, PUGL_CROSSING_NORMAL);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"key 0 [<] S", "key 53 [5]", "key 65 [\xC3\xA4]", "key 86 [] C",
                                               "key 8 []", "key 37 [] S", "key 13 []", "grabbed", "out", "focus out"}));
  XCloseDisplay(d);
  window.Close();
}

} // namespace
