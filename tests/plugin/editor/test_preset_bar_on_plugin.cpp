// The preset bar on the plug-in and a preset folder of its own: what may write a
// preset file and what must not, the replace question and the modified mark.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "../../presets/PresetTestSupport.h"
#include "EditorFixture.h"
#include "plugin/editor/HeaderControls.h"
#include "editor/controls/PresetBarControl.h"
#include "framework/graphics/IControls.h"

using namespace iplug;
using namespace orvessa::controls;
namespace fs = std::filesystem;

namespace {

// Works the preset bar with mouse and keys over real preset files in a temporary data folder.
// SetUp points XDG_DATA_HOME there before the base fixture is set up, stores Warm and Bright and
// leaves a gain change unsaved, so that a stray save shows as changed bytes. The question about
// replacing a file goes to a lambda that records it and returns answer. It is asked at an idle
// tick, so the tests call OnIdle between typing a name and looking at the result.
const IText kBarText(11.f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f,
                     IColor(255, 30, 30, 30), IColor(255, 250, 250, 250));

class PresetBarOnPlugin : public editortest::EditorFixture
{
protected:
  void SetUp() override
  {
    root = testsupport::MakeTempDir("ulvanto-bar");
    ASSERT_FALSE(root.empty());
    // Copied into a string, because the pointer from getenv need not stay valid after the setenv
    // that follows.
    if (const char* old = std::getenv("XDG_DATA_HOME"))
      oldXdg = old;
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    EditorFixture::SetUp();
    plug->SetUIOpenForTest(true);
    // Takes the place of the message box, so no test waits for a person. answer starts as kNO: a
    // question nobody expected replaces no file.
    plug->mMessageBoxFunc = [this](const char* text, const char*, EMsgBoxType) {
      questions.push_back(text);
      return answer;
    };
    g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g->AttachControl(new ITextControl(IRECT(28, 48, 523, 82), "ULVANTO"), 0);
    bar = AttachHeaderControls(*plug, *g, IText(11.5f), kBarText, 0).presetBar;
    layout = bar->GetLayout();
    plug->SaveUserPreset("Warm", false);
    // Gives Bright another gain than Warm. Saved last, Bright is also the current preset when a
    // test begins.
    Set(kGain, 6.0);
    plug->SaveUserPreset("Bright", false);
    plug->OnIdle();
    Set(kGain, -9.0); // unsaved: a save now would change the file
    plug->OnIdle();
  }
  void TearDown() override
  {
    EditorFixture::TearDown();
    if (oldXdg.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    std::error_code ec;
    // With an error code a removal that fails does not throw out of the teardown.
    fs::remove_all(root, ec);
  }
  fs::path Folder() const { return root / "Ulvanto" / "Presets"; }
  // Maps each file name to its whole content, so comparing two results finds a file added, removed
  // or rewritten. The folder must exist, as the iterator throws otherwise; the saves in SetUp see
  // to that.
  std::map<std::string, std::string> Files() const
  {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(Folder()))
      files[e.path().filename().string()] = presets_test::ReadBytes(e.path());
    return files;
  }
  void ClickZone(const IRECT& r) { Click(r.MW(), r.MH()); }
  void Type(const char* text)
  {
    g->OnKeyDown(0, 0, IKeyPress(text, kVK_NONE));
    g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_RETURN));
  }
  std::string NameShown()
  {
    for (const auto& r : Only(Drawn(bar), "DrawText"))
      return r.text;
    return {};
  }

  fs::path root;
  std::string oldXdg;
  PresetBarControl* bar = nullptr;
  PresetBarLayout layout;
  std::vector<std::string> questions;
  EMsgBoxResult answer = kNO;
};

TEST_F(PresetBarOnPlugin, NothingButEnterInTheNameFieldSaves)
{
  const auto before = Files();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(plug->CurrentPresetName(), "Bright");
  // Each ending opens the name field and leaves it without Enter. A save under the offered name
  // would store the gain of -9 in place of 6 and so change the bytes of Bright.
  const std::function<void()> endings[] = {
    [&] { DoubleClick(layout.saveAsButton.MW(), layout.saveAsButton.MH()); },
    [&] {
      ClickZone(layout.saveAsButton);
      Click(600, 200);
    },
    [&] {
      ClickZone(layout.saveAsButton);
      g->OnFocusLost();
    },
    [&] {
      ClickZone(layout.saveAsButton);
      g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_ESCAPE));
    },
  };
  for (const auto& end : endings)
  {
    end();
    // A save over an existing name waits for the idle tick, so comparing the files before it could
    // miss one.
    plug->OnIdle();
    EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
    EXPECT_EQ(Files(), before);
  }
  // Closing the editor with the field open.
  ClickZone(layout.saveAsButton);
  ASSERT_EQ(g->GetControlInTextEntry(), bar);
  // The plug-in lets go of the editor before the editor is destroyed; the idle tick after that has
  // to manage without one.
  plug->SetUI(nullptr);
  g.reset();
  plug->OnIdle();
  EXPECT_EQ(Files(), before);
  EXPECT_TRUE(questions.empty());
}

TEST_F(PresetBarOnPlugin, EnterSavesANewNameAndAnExistingOneAsksAtTheNextTick)
{
  ClickZone(layout.saveAsButton);
  Type("Fresh");
  EXPECT_TRUE(fs::exists(Folder() / "Fresh.ulvpreset"));
  EXPECT_EQ(plug->CurrentPresetName(), "Fresh");
  const auto before = Files();
  // The refusal goes first, while the file is still as in before; the second round then really
  // rewrites it.
  for (EMsgBoxResult a : {kNO, kYES})
  {
    answer = a;
    ClickZone(layout.saveAsButton);
    Type("Warm");
    EXPECT_TRUE(questions.empty()) << "not before the tick";
    plug->OnIdle();
    ASSERT_EQ(questions, std::vector<std::string>{"A preset named \"Warm\" already exists. Replace it?"});
    questions.clear();
    // The bytes are equal exactly when the answer was no.
    EXPECT_EQ(Files().at("Warm.ulvpreset") == before.at("Warm.ulvpreset"), a == kNO);
  }
  EXPECT_EQ(plug->CurrentPresetName(), "Warm");
}

TEST_F(PresetBarOnPlugin, AParameterChangeShowsTheMarkAtTheNextTick)
{
  ClickZone(layout.saveButton); // saved under its own name, no question
  EXPECT_TRUE(questions.empty());
  plug->OnIdle();
  EXPECT_EQ(NameShown(), "Bright");
  // Uses up the redraw still due, so that the dirty state found below can only come from the later
  // idle tick.
  g->OnTick();
  Set(kGain, 2.0);
  EXPECT_FALSE(g->IsDirty());
  plug->OnIdle();
  EXPECT_TRUE(g->IsDirty()) << "the bar is redrawn at once";
  g->OnTick();
  EXPECT_EQ(NameShown(), "Bright*");
}

} // namespace
