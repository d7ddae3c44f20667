// The preset bar, the settings menu and the update pill drawn for real under
// Xvfb, with three stored presets and a stored update state offering 0.6.0 (no
// network): the presets menu, the settings menu at 1x and 0.75x, the name field,
// the pill and the replace question, each saved as a PNG with a few pixels checked.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "plugin/editor/HeaderControls.h"
#include "plugin/editor/SettingsMenu.h"
#include "editor/controls/PresetBarControl.h"
#include "editor/controls/UpdatePillControl.h"
#include "plugin/Ulvanto.h"
#include "framework/graphics/IControls.h"
#include "framework/graphics/IGraphicsNanoVG.h"
#include "framework/graphics/OnScreen.h"
#include "support/TestFiles.h"
#include "updates/Json.h"
#include "framework/graphics/IGraphicsTestAccess.h"

using namespace iplug;
using namespace onscreen;
using namespace orvessa::controls;
namespace fs = std::filesystem;

namespace {

const IColor kBackground(255, 10, 10, 10);
const IColor kMenuBackground(255, 36, 36, 36);
const IText kBarText(11.f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f,
                     IColor(255, 30, 30, 30), IColor(255, 250, 250, 250));
const IText kPillText(11.5f, IColor(255, 250, 250, 250), "Roboto-Regular");

class HeaderOnScreen : public ::testing::Test
{
protected:
  void SetUp() override
  {
    root = testsupport::MakeTempDir("ulvanto-header");
    ASSERT_FALSE(root.empty());
    const char* names[2] = {"XDG_DATA_HOME", "ORVESSA_LICENCE_DIR"};
    for (int i = 0; i < 2; ++i)
      if (const char* v = std::getenv(names[i]))
        saved[i] = v;
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    ::setenv("ORVESSA_LICENCE_DIR", (root / "Licences").c_str(), 1);
    fs::create_directories(root / "Licences");
    const std::string feed = R"({"ulvanto":{"version":"0.6.0","page":"/ulvanto#changes"}})";
    std::ofstream(root / "Licences" / "updates.json")
      << "{\"version\":1,\"checked_at\":" << orvessa::updates::UpdateCheck::DefaultNow()
      << ",\"feed\":" << orvessa::json::Quote(feed) << "}\n";
  }
  void TearDown() override
  {
    const char* names[2] = {"XDG_DATA_HOME", "ORVESSA_LICENCE_DIR"};
    for (int i = 0; i < 2; ++i)
      saved[i] ? (void)::setenv(names[i], saved[i]->c_str(), 1) : (void)::unsetenv(names[i]);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The header on the plug-in in a window at the scale, three presets stored, "Warm" current.
  void Open(float scale)
  {
    plug = std::make_unique<Ulvanto>(InstanceInfo{});
    for (const char* name : {"Bright", "Wide", "Warm"})
      plug->SaveUserPreset(name, false);
    plug->SetUIOpenForTest(true);
    g = std::make_unique<IGraphicsNanoVG>(*plug, 880, 382, 60, scale);
    ASSERT_TRUE(g->OpenWindow(host->Parent()));
    plug->SetUI(g.get());
    g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g->AttachPanelBackground(kBackground);
    g->EnableMouseOver(true);
    g->AttachControl(new ITextControl(IRECT(28, 48, 523, 82), "ULVANTO",
                                      IText(25.f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Near)),
                     0);
    header = AttachHeaderControls(*plug, *g, kPillText, kBarText, 0);
    layout = header.presetBar->GetLayout();
  }
  void Close()
  {
    plug->SetUI(nullptr);
    g.reset();
    plug.reset();
  }
  void Click(const IRECT& r)
  {
    t += 10.0;
    g->OnMouseDown(r.MW(), r.MH(), IMouseMod(true), t);
    g->OnMouseUp(r.MW(), r.MH(), IMouseMod(true));
  }
  Image Shot(const char* name)
  {
    const std::string path = TempPng(name);
    Image img;
    EXPECT_TRUE(g->SaveScreenshot(path.c_str())) << name;
    EXPECT_TRUE(img.Load(path)) << name;
    return img;
  }
  void Expect(const Image& img, float x, float y, float scale, const IColor& want, const char* where)
  {
    SCOPED_TRACE(testing::Message() << where << " at " << x << "," << y << " (" << scale << "x)");
    ExpectNear(img.At(x, y, scale), want.R, want.G, want.B, where);
  }

  fs::path root;
  std::optional<std::string> saved[2];
  std::unique_ptr<HostWindow> host;
  std::unique_ptr<Ulvanto> plug;
  std::unique_ptr<IGraphicsNanoVG> g;
  HeaderControls header;
  PresetBarLayout layout;
  double t = 0.0;
};

TEST_F(HeaderOnScreen, MenusTheNameFieldAndThePill)
{
  REQUIRE_X();
  host = std::make_unique<HostWindow>(1760, 764);
  ASSERT_NE(host->display, nullptr);
  Open(1.f);
  ASSERT_EQ(plug->CurrentPresetName(), "Warm");
  // The presets menu, "Warm" checked, under the name field.
  Click(layout.nameField);
  ASSERT_TRUE(g->IsPopupMenuOpen());
  const IRECT menu = IGraphicsTestAccess::GetPopupMenuBounds(*g);
  Image img = Shot("header_presets_menu.png");
  Expect(img, menu.R - 6, menu.MH(), 1.f, kMenuBackground, "presets menu");
  EXPECT_TRUE(header.presetBar->mMenu.GetItem(1)->GetChecked()); // listed by name: Bright, Warm, Wide
  g->OnFocusLost();
  // The pill from the stored offer, and the title beside it.
  img = Shot("header_pill.png");
  const IRECT pill = header.pill->mPillRect;
  ASSERT_FALSE(pill.Empty());
  Expect(img, pill.L + 3, pill.MH(), 1.f, IColor(255, 252, 120, 92), "update pill");
  // The name field of "Save as".
  Click(layout.saveAsButton);
  ASSERT_EQ(g->GetControlInTextEntry(), header.presetBar);
  img = Shot("header_name_entry.png");
  Expect(img, layout.nameField.L - 2, layout.nameField.T + 2, 1.f, IColor(255, 30, 30, 30), "name field");
  g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_ESCAPE));
  Close();
  // The settings menu, kept inside the window at both sizes.
  for (float scale : {1.f, 0.75f})
  {
    Open(scale);
    Click(layout.menuButton);
    ASSERT_TRUE(g->IsPopupMenuOpen());
    const IRECT b = IGraphicsTestAccess::GetPopupMenuBounds(*g);
    EXPECT_LE(b.R, 880.f);
    EXPECT_LE(b.B, 382.f);
    img = Shot(scale == 1.f ? "header_settings_1x.png" : "header_settings_075x.png");
    EXPECT_EQ(img.w, static_cast<int>(880 * scale));
    Expect(img, b.R - 4, b.MH(), scale, kMenuBackground, "settings menu");
    Close();
  }
}

// The replace question is drawn over the editor in its own loop; another X
// client answers it with Return once the frame is written.
TEST_F(HeaderOnScreen, TheReplaceQuestion)
{
  REQUIRE_X();
  host = std::make_unique<HostWindow>(900, 400);
  ASSERT_NE(host->display, nullptr);
  const std::string path = TempPng("header_replace_question.png");
  std::remove(path.c_str());
  // Forked before the plug-in's and the GL driver's threads exist, so that the child
  // finds no lock held. Once the frame with the box is written it presses Enter in the
  // editor every 100 ms until the box is answered and the parent ends it: one press
  // can arrive before the box reads its keys on a loaded machine.
  const Window hostWindow = host->window;
  const pid_t answerer = fork();
  if (answerer == 0)
  {
    Display* d = XOpenDisplay(nullptr);
    for (int i = 0; i < 3000 && access(path.c_str(), F_OK) != 0; ++i)
      usleep(10000);
    for (int i = 0; d && i < 300; ++i)
    {
      usleep(100000);
      Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (XQueryTree(d, hostWindow, &root, &parent, &children, &n) && n > 0)
        SendKey(d, children[n - 1], XK_Return, 0);
      if (children)
        XFree(children);
    }
    _exit(0);
  }
  ASSERT_GT(answerer, 0);
  Open(1.f);
  ASSERT_TRUE(g->SaveScreenshot(TempPng("header_before_question.png").c_str()));
  plug->mMessageBoxFunc = [this](const char* text, const char* caption, EMsgBoxType type) {
    return g->ShowMessageBox(text, caption, type);
  };
  g->SaveScreenshotOfNextFrame(path.c_str());
  plug->RequestPresetSave("Bright");
  plug->OnIdle(); // asks, and the answer is Yes
  kill(answerer, SIGKILL);
  int status = 0;
  waitpid(answerer, &status, 0);
  EXPECT_TRUE(g->ScreenshotWritten());
  EXPECT_EQ(plug->CurrentPresetName(), "Bright");
  Image img;
  ASSERT_TRUE(img.Load(path));
  Expect(img, 440, 191, 1.f, IColor(255, 36, 36, 36), "the box");
  Expect(img, 5, 5, 1.f, IColor(255, 4, 4, 4), "the editor dimmed under it");
  Close();
}

} // namespace
