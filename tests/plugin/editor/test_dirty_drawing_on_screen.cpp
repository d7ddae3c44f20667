// Frames drawn only where something changed, under Xvfb: after each change to the
// plug-in's editor (meters moving, a knob turned, a control moved and hidden, a menu
// with a submenu opened, hovered and closed, a text entry typed into) and after each
// edit a user or a host makes (knobs dragged, values typed, switches clicked, presets
// saved and restored, the track renamed and recoloured, the theme changed) the window
// shows, pixel for pixel, what a frame drawn whole shows, at 1x, 1.5x and 2x; and a
// frame draws only the controls that reach into a dirty rectangle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "editor/controls/LevelMeters.h"
#include "editor/controls/MeterBallistics.h"
#include "editor/controls/PresetBarControl.h"
#include "plugin/Ulvanto.h"
#include "framework/graphics/IGraphicsNanoVG.h"
#include "framework/graphics/OnScreen.h"
#include "tools/host/VstHost.h"
#include "support/ChannelInfo.h"
#include "support/RecordingHandler.h"
#include "framework/graphics/IGraphicsTestAccess.h"

using namespace iplug;
using namespace onscreen;
using namespace orvessa::controls;
using namespace orvessa::controls::limiter_panel;

namespace {

int64_t gNowNs = 1'000'000'000;
int64_t FakeNow() { return gNowNs; }

// The first pixel where two screenshots differ, or "" when they are the same.
std::string FirstDifference(const Image& a, const Image& b, float scale)
{
  if (a.w != b.w || a.h != b.h)
    return "sizes differ";
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
    {
      const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(a.w) + static_cast<size_t>(x)) * 4u;
      for (int k = 0; k < 3; ++k)
        if (a.rgba[i + static_cast<size_t>(k)] != b.rgba[i + static_cast<size_t>(k)])
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " (design " +
                 std::to_string(static_cast<float>(x) / scale) + "," + std::to_string(static_cast<float>(y) / scale) +
                 ")";
    }
  return "";
}

class DirtyDrawing : public ::testing::Test
{
protected:
  void SetUp() override { SetSteadyClock(&FakeNow); }
  void TearDown() override { SetSteadyClock(nullptr); }

  // The plug-in's editor in a window at the scale, built as the view builds it.
  void Open(HostWindow& host, float scale)
  {
    plug = std::make_unique<Ulvanto>(InstanceInfo{});
    plug->setComponentHandler(&handler);
    plug->SetUIOpenForTest(true);
    g = std::make_unique<IGraphicsNanoVG>(*plug, 880, 382, 60, scale);
    ASSERT_TRUE(g->OpenWindow(host.Parent()));
    plug->SetUI(g.get());
    plug->mParamToUIFunc = [this](int idx, double n) { g->SetControlValueFromDelegate(idx, n); };
    plug->mLayoutFunc(g.get());
    plug->OnUIOpen();
  }
  void Close()
  {
    plug->OnUIClose();
    plug->mParamToUIFunc = nullptr;
    plug->SetUI(nullptr);
    g.reset();
    plug->setComponentHandler(nullptr);
    plug.reset();
  }
  // The frame drawn now (only what is dirty), then the same state drawn whole.
  void ExpectSameAsWhole(const std::string& name, float scale)
  {
    SCOPED_TRACE(name);
    const std::string tag = name + "_" + std::to_string(static_cast<int>(scale * 10.f));
    const std::string partPath = TempPng(("dirty_" + tag + ".png").c_str());
    const std::string wholePath = TempPng(("whole_" + tag + ".png").c_str());
    ASSERT_TRUE(g->SaveScreenshot(partPath.c_str()));
    g->SetAllControlsDirty();
    ASSERT_TRUE(g->SaveScreenshot(wholePath.c_str()));
    Image part, whole;
    ASSERT_TRUE(part.Load(partPath));
    ASSERT_TRUE(whole.Load(wholePath));
    EXPECT_EQ(FirstDifference(part, whole, scale), "") << partPath << " vs " << wholePath;
  }
  template <class C> std::vector<C*> All()
  {
    std::vector<C*> out;
    for (int i = 0; i < g->NControls(); ++i)
      if (auto* c = dynamic_cast<C*>(g->GetControl(i)))
        out.push_back(c);
    return out;
  }

  testsupport::RecordingHandler handler;
  std::unique_ptr<Ulvanto> plug;
  std::unique_ptr<IGraphicsNanoVG> g;
};

TEST_F(DirtyDrawing, FramesMatchFramesDrawnWhole)
{
  REQUIRE_X();
  HostWindow host(1760, 764);
  ASSERT_NE(host.display, nullptr);
  for (float scale : {1.f, 1.5f, 2.f})
  {
    SCOPED_TRACE(testing::Message() << scale << "x");
    Open(host, scale);
    IPopupMenu menu;
    menu.AddItem("First");
    menu.AddItem("Checked", IPopupMenu::kChecked);
    auto* sub = new IPopupMenu();
    sub->AddItem("Inner one");
    sub->AddItem("Inner two");
    menu.AddItem("More", sub);
    IControl* owner = g->GetControl(g->NControls() / 2);
    const IText entryStyle(12.5f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f,
                           IColor(255, 30, 30, 30), IColor(255, 250, 250, 250));
    auto levels = [&](float peak, float rms, float reduction) {
      gNowNs += 40'000'000;
      // As the idle tick feeds them: each marks what of it changed.
      for (auto* m : All<OutputMeterControl>())
        m->UpdateLevels(peak, rms);
      for (auto* m : All<ReductionMeterControl>())
        m->UpdateReduction(reduction, 30.f);
    };
    // As a host sets it: the controls showing it, and what follows from it, redraw.
    auto knob = [&](int param, double plain) {
      plug->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(param), plug->GetParam(param)->ToNormalized(plain));
    };
    const struct Step
    {
      const char* name;
      std::function<void()> change;
    } steps[] = {
      {"meters_rise", [&] { levels(0.7f, 0.1f, 4.f); }},
      {"meters_fall", [&] { levels(0.05f, 0.001f, 1.f); }},
      {"gain_knob", [&] { knob(kGain, 4.5); }},
      {"knob_and_meters", [&] { knob(kEqMid, -35.0), levels(0.9f, 0.3f, 6.f); }},
      {"control_moved", [&] { owner->SetRECT(owner->GetRECT().GetTranslated(23.f, 17.f)); }},
      {"control_hidden", [&] { owner->Hide(true); }},
      {"control_shown", [&] { owner->Hide(false); }},
      {"menu_open", [&] { g->CreatePopupMenu(*owner, menu, IRECT(300, 120, 400, 140)); }},
      {"menu_hover", [&] { g->OnMouseMove(320, 150, IMouseMod()); }},
      {"menu_meters", [&] { levels(0.3f, 0.05f, 2.f); }},
      {"submenu_open",
       [&] {
         const IRECT more = IGraphicsTestAccess::GetPopupMenuItemBounds(*g, 2);
         g->OnMouseMove(more.MW(), more.MH(), IMouseMod());
       }},
      {"submenu_closed",
       [&] {
         const IRECT first = IGraphicsTestAccess::GetPopupMenuItemBounds(*g, 0);
         g->OnMouseMove(first.MW(), first.MH(), IMouseMod());
       }},
      {"menu_closed", [&] { g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_ESCAPE)); }},
      {"entry_open", [&] { g->CreateTextEntry(*owner, entryStyle, IRECT(420, 200, 520, 218), "-3.0"); }},
      {"entry_typed", [&] { g->OnKeyDown(0, 0, IKeyPress("7", '7')); }},
      {"entry_meters", [&] { levels(0.6f, 0.2f, 3.f); }},
      {"entry_closed", [&] { g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_ESCAPE)); }},
    };
    ExpectSameAsWhole("opened", scale);
    for (const Step& step : steps)
    {
      step.change();
      ExpectSameAsWhole(step.name, scale);
    }
    // Changes over many frames, none drawn whole in between.
    for (int i = 0; i < 12; ++i)
    {
      levels(0.1f * static_cast<float>(i % 7), 0.01f * static_cast<float>(i % 5), static_cast<float>(i % 4));
      knob(kAmount, 10.0 * i);
      std::string path = TempPng("dirty_series.png");
      ASSERT_TRUE(g->SaveScreenshot(path.c_str()));
    }
    ExpectSameAsWhole("series", scale);
    Close();
  }
}

// What a user and a host do to the editor, each followed as the host runs it: the
// frame after the edit, then the idle tick and the frame after it; each must show
// what a frame drawn whole shows.
TEST_F(DirtyDrawing, EditsRedrawEveryControlThatShowsWhatTheyChange)
{
  REQUIRE_X();
  // The presets saved here stay in the build folder.
  const std::filesystem::path home = std::filesystem::path(ULVANTO_BINARY_DIR) / "test-home" / "dirty-drawing";
  const char* oldHome = std::getenv("XDG_DATA_HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  HostWindow host(1760, 764);
  ASSERT_NE(host.display, nullptr);
  for (float scale : {1.f, 1.5f})
  {
    SCOPED_TRACE(testing::Message() << scale << "x");
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    Open(host, scale);
    double t = 0.0;
    const IMouseMod left(true);
    auto click = [&](float x, float y) {
      t += 10.0;
      g->OnMouseMove(x, y, IMouseMod());
      g->OnMouseDown(x, y, left, t);
      g->OnMouseUp(x, y, left);
    };
    // A press on a knob, a drag up by dy design pixels in steps, the release.
    auto drag = [&](float x, float y, float dy) {
      t += 10.0;
      g->OnMouseMove(x, y, IMouseMod());
      g->OnMouseDown(x, y, left, t);
      for (int i = 1; i <= 8; ++i)
        g->OnMouseMove(x, y - dy * static_cast<float>(i) / 8.f, left);
      g->OnMouseUp(x, y - dy, left);
    };
    auto type = [&](const char* text) {
      for (const char* c = text; *c; ++c)
        g->OnKeyDown(0, 0, IKeyPress(std::string(1, *c).c_str(), *c));
      g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_RETURN));
    };
    auto bar = [&] { return All<PresetBarControl>().front(); };
    std::vector<uint8_t> stateA;
    auto channel = [&](const char16_t* name, int64_t argb) {
      testsupport::ChannelInfo info(name, 3, argb);
      static_cast<Steinberg::Vst::ChannelContext::IInfoListener*>(plug.get())->setChannelContextInfos(&info);
    };
    const struct Step
    {
      const char* name;
      std::function<void()> change;
    } steps[] = {
      {"level_match_on", [&] { click(677.f, 62.f); }},
      {"amount_dragged", [&] { drag(222.f, 220.f, 60.f); }},
      {"amount_typed", [&] { click(222.f, 301.f), type("20"); }},
      {"width_switched_off", [&] { click(487.f, 156.f); }},
      {"link_locked", [&] { click(660.f, 178.f); }},
      {"threshold_dragged", [&] { drag(611.f, 178.f, -30.f); }},
      {"true_peak_on", [&] { click(611.f, 296.f); }},
      {"hi_quality_clicked", [&] { click(709.f, 296.f); }},
      {"loudness_mode", [&] { click(812.f, 296.f); }},
      {"bypassed", [&] { click(799.f, 62.f); }},
      {"host_automation",
       [&] {
         plug->setParamNormalized(kBypass, 0.0);
         plug->setParamNormalized(kAmount, 0.9);
         plug->setParamNormalized(kLimiterTruePeak, 0.0);
       }},
      {"preset_saved", [&] { click(bar()->GetLayout().saveAsButton.MW(), 16.f), type("Alpha"); }},
      {"preset_saved_as",
       [&] {
         stateA = vsthost::GetComponentState(*plug);
         click(bar()->GetLayout().saveAsButton.MW(), 16.f), type("Beta");
       }},
      {"host_restores_state", [&] { vsthost::SetComponentState(*plug, stateA); }},
      {"track_named", [&] { channel(u"Drums", 0); }},
      {"track_coloured", [&] { channel(u"Drums", 0xFF2060C0); }},
      {"theme_changed", [&] { plug->SetColorTheme(0); }},
    };
    for (const Step& step : steps)
    {
      step.change();
      g->OnTick();
      ExpectSameAsWhole(std::string("user_") + step.name + "_before_idle", scale);
      plug->OnIdle();
      g->OnTick();
      ExpectSameAsWhole(std::string("user_") + step.name, scale);
    }
    Close();
  }
  std::filesystem::remove_all(home);
  if (oldHome)
    ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

// A control that counts its frames.
class Counting : public IControl
{
public:
  explicit Counting(const IRECT& r, const IColor& color) : IControl(r), mColor(color) {}
  void Draw(IGraphics& g) override
  {
    ++draws;
    g.FillRect(mColor, GetRECT());
  }
  int draws = 0;

private:
  IColor mColor;
};

TEST_F(DirtyDrawing, AFrameDrawsOnlyTheControlsThatReachADirtyRectangle)
{
  REQUIRE_X();
  HostWindow host(880, 600);
  ASSERT_NE(host.display, nullptr);
  Ulvanto plug(InstanceInfo{});
  IGraphicsNanoVG g(plug, 400, 300, 60, 1.5f);
  ASSERT_TRUE(g.OpenWindow(host.Parent()));
  g.AttachPanelBackground(IColor(255, 10, 10, 10));
  auto* changing = new Counting(IRECT(20, 20, 80, 80), IColor(255, 200, 40, 40));
  auto* over = new Counting(IRECT(60, 60, 120, 120), IColor(255, 40, 200, 40));
  auto* far = new Counting(IRECT(300, 200, 380, 280), IColor(255, 40, 40, 200));
  for (IControl* c : {static_cast<IControl*>(changing), static_cast<IControl*>(over), static_cast<IControl*>(far)})
    g.AttachControl(c);
  const std::string path = TempPng("dirty_counting.png");
  ASSERT_TRUE(g.SaveScreenshot(path.c_str()));
  ASSERT_EQ(far->draws, 1);
  const struct Case
  {
    const char* what;
    std::function<void()> change;
    int changing, over, far; // frames each is drawn in
  } cases[] = {
    {"nothing dirty", [] {}, 0, 0, 0},
    {"one control dirty: it and the one over it", [&] { changing->SetDirty(false); }, 1, 1, 0},
    {"a part of it dirty: only what reaches the part", [&] { changing->SetDirtyRect(IRECT(22, 22, 40, 40)); }, 1, 0, 0},
    {"parts of two: each drawn once",
     [&] { changing->SetDirtyRect(IRECT(22, 22, 30, 30)), far->SetDirtyRect(IRECT(350, 250, 370, 270)); }, 1, 0, 1},
    {"a part, then the whole", [&] { changing->SetDirtyRect(IRECT(22, 22, 30, 30)), changing->SetDirty(false); }, 1, 1,
     0},
    {"the far one dirty", [&] { far->SetDirty(false); }, 0, 0, 1},
    {"all dirty: the whole window", [&] { g.SetAllControlsDirty(); }, 1, 1, 1},
    {"rescaled: the whole window", [&] { g.Resize(400, 300, 1.f); }, 1, 1, 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const int before[3] = {changing->draws, over->draws, far->draws};
    c.change();
    ASSERT_TRUE(g.SaveScreenshot(path.c_str()));
    EXPECT_EQ(changing->draws - before[0], c.changing);
    EXPECT_EQ(over->draws - before[1], c.over);
    EXPECT_EQ(far->draws - before[2], c.far);
  }
  g.CloseWindow();
}

} // namespace
