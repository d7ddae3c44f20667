// The plug-in's questions in its editor on Windows, under wine with an X server
// (tools/windows.sh runs these against its private Xvfb). The drawn box's loop
// dispatches every message of the thread, the plug-in's idle timer among them: the
// idle tick then runs inside the question, and neither its rebuild nor a save that
// waits for a question of its own may run before the box is closed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../presets/PresetTestSupport.h"
#include "plugin/Ulvanto.h"
#include "support/UlvantoTestAccess.h"
#include "framework/graphics/IGraphics.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/WinHostWindow.h"

using namespace Steinberg;
using HostWindow = testsupport::WinHostWindow;

namespace {

// What the host's own timer does while a question waits (its callback has no context).
struct InsideTheBox
{
  Ulvanto* plug = nullptr;
  HWND editor = nullptr;
  std::string waiting; // a name to save over, asked for while the box is open
  int ticks = 0;       // host timer ticks inside the current box
  int boxes = 0;       // boxes seen by the timer
  int opened = 0;      // boxes opened (the next can open before the host's timer ticks outside one)
  // Seen just before the first box is answered.
  int builds = -1;
  bool saveWaited = false, rebuildWaited = false, idleRan = false;
  int* buildCount = nullptr;
};
InsideTheBox gInside;

void CALLBACK HostTimer(HWND, UINT, UINT_PTR, DWORD)
{
  InsideTheBox& s = gInside;
  iplug::IGraphics* g = s.plug->GetUI();
  if (!g || !g->IsInModal())
    return;
  if (s.boxes != s.opened)
  {
    s.boxes = s.opened;
    s.ticks = 0;
  }
  ++s.ticks;
  if (s.boxes == 1 && s.ticks == 3)
  {
    // Meanwhile: an accent change asks for a rebuild, a save over another stored
    // preset waits for its question, and a value changes (the idle tick marks the
    // preset modified: proof that it ran inside the box).
    UlvantoTestAccess::RelayoutRequested(*s.plug).store(true);
    s.plug->RequestPresetSave(s.waiting);
    s.plug->GetParam(kGain)->Set(3.0);
  }
  if (s.ticks == 30)
  {
    if (s.boxes == 1)
    {
      s.builds = *s.buildCount;
      s.saveWaited = UlvantoTestAccess::Presets(*s.plug).mPendingPresetSave.has_value();
      s.rebuildWaited = UlvantoTestAccess::RelayoutRequested(*s.plug).load();
      s.idleRan = s.plug->IsPresetModified();
    }
    PostMessageA(s.editor, WM_KEYDOWN, VK_RETURN, 1); // Yes
  }
}

// The presets go to the prefix's local data folder, removed afterwards.
class WinEditor : public presets_test::TempDataHome
{
};

} // namespace

TEST_F(WinEditor, TheIdleTickInsideAQuestionNeitherRebuildsNorAsksAgain)
{
  HostWindow host;
  auto plug = std::make_unique<Ulvanto>(iplug::InstanceInfo{});
  ASSERT_EQ(plug->initialize(nullptr), kResultOk); // its idle timer runs from this thread's messages
  const std::string asked = "WinEditor question asked", waiting = "WinEditor question waiting",
                    current = "WinEditor question current";
  for (const std::string& name : {asked, waiting, current})
    plug->SaveUserPreset(name, false);
  ASSERT_EQ(plug->CurrentPresetName(), current);

  IPlugView* view = plug->createView("editor");
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->attached(host.hwnd, kPlatformTypeHWND), kResultOk);
  HostWindow::Pump(200);
  ASSERT_FALSE(plug->IsPresetModified());

  int builds = 0;
  const auto layout = plug->mLayoutFunc;
  plug->mLayoutFunc = [&](iplug::IGraphics* g) {
    ++builds;
    layout(g);
  };
  std::vector<std::string> questions;
  int depth = 0, deepest = 0;
  const auto show = plug->mMessageBoxFunc;
  ASSERT_TRUE(show);
  plug->mMessageBoxFunc = [&](const char* text, const char* caption, iplug::EMsgBoxType type) {
    questions.push_back(text);
    ++gInside.opened;
    deepest = std::max(deepest, ++depth);
    const iplug::EMsgBoxResult result = show(text, caption, type);
    --depth;
    return result;
  };

  gInside = InsideTheBox{};
  gInside.plug = plug.get();
  gInside.editor = GetWindow(host.hwnd, GW_CHILD);
  gInside.waiting = waiting;
  gInside.buildCount = &builds;
  ASSERT_NE(gInside.editor, nullptr);
  SetTimer(host.hwnd, 7, 10, HostTimer);
  plug->RequestPresetSave(asked); // asked at the next idle tick
  const bool bothAnswered = HostWindow::PumpUntil(
    [&] {
      return questions.size() >= 2 && depth == 0 && !UlvantoTestAccess::Presets(*plug).mPendingPresetSave && builds > 0;
    },
    20000);
  KillTimer(host.hwnd, 7);

  EXPECT_TRUE(gInside.idleRan) << "the idle tick did not run inside the box";
  EXPECT_EQ(gInside.builds, 0) << "rebuilt under the box";
  EXPECT_TRUE(gInside.rebuildWaited);
  EXPECT_TRUE(gInside.saveWaited) << "the waiting save was taken under the box";
  EXPECT_TRUE(bothAnswered);
  EXPECT_EQ(deepest, 1) << "a second box opened inside the first";
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], "A preset named \"" + asked + "\" already exists. Replace it?");
  EXPECT_EQ(questions[1], "A preset named \"" + waiting + "\" already exists. Replace it?");
  EXPECT_EQ(plug->CurrentPresetName(), waiting) << "both saves went through, in order";
  EXPECT_EQ(builds, 1);

  view->removed();
  view->release();
  plug->terminate();
}
