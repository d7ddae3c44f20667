// The drawn popup menu on the recording back end: placement, scrolling, what
// chooses and what dismisses, and its lifetime against its control's.
#include <gtest/gtest.h>

#include <memory>

#include "FakeDelegate.h"
#include "framework/graphics/IGraphicsRecording.h"
#include "IGraphicsTestAccess.h"

using namespace iplug;

namespace {

// Opens its menu on a press (as the editor's menus do) and logs the choice.
class MenuControl : public IControl
{
public:
  MenuControl(const IRECT& r, int param = kNoParameter) : IControl(r, param) {}
  void OnMouseDown(float, float, const IMouseMod&) override
  {
    Log("down");
    GetUI()->CreatePopupMenu(*this, menu, anchor.Empty() ? mRECT : anchor, 3);
  }
  void OnMouseUp(float, float, const IMouseMod&) override { Log("up"); }
  void OnPopupMenuSelection(IPopupMenu* chosen, int valIdx) override
  {
    const IPopupMenu::Item* item = chosen ? chosen->GetChosenItem() : nullptr;
    Log(std::string(GetUI()->IsPopupMenuOpen() ? "open " : "") + "chose " + std::to_string(valIdx) + " " +
        (chosen ? std::to_string(chosen->GetChosenItemIdx()) + " " + (item ? item->GetText() : "?") +
                    (chosen == &menu ? " (the caller's)" : "")
                : "none"));
  }
  void Draw(IGraphics& g) override { g.FillRect(COLOR_BLACK, mRECT); }
  void Log(const std::string& s) { static_cast<test::FakeDelegate*>(GetDelegate())->Log(s); }
  IPopupMenu menu;
  IRECT anchor;
};

using Events = std::vector<std::string>;

class PopupMenu : public ::testing::Test
{
protected:
  void SetUp() override { Make(1.f); }
  void Make(float scale)
  {
    g = std::make_unique<IGraphicsRecording>(dlg, 880, 382, 60, scale);
    g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g->AttachPanelBackground(IColor(255, 10, 10, 10));
    g->EnableMouseOver(true);
    opener = static_cast<MenuControl*>(g->AttachControl(new MenuControl(IRECT(100, 100, 200, 120), 0)));
    under = static_cast<MenuControl*>(g->AttachControl(new MenuControl(IRECT(0, 200, 880, 382))));
    under->menu.AddItem("x");
    dlg.events.clear();
  }
  void Press(float x, float y)
  {
    t += 10.0;
    g->OnMouseDown(x, y, IMouseMod(true), t);
  }
  void Click(float x, float y)
  {
    Press(x, y);
    g->OnMouseUp(x, y, IMouseMod(true));
  }
  void Open() { Click(150, 110); }
  // A press and release in the middle of an item of the open menu.
  void ClickItem(int item, int level = 0)
  {
    const IRECT r = IGraphicsTestAccess::GetPopupMenuItemBounds(*g, item, level);
    ASSERT_FALSE(r.Empty()) << "item " << item << " not on screen";
    g->OnMouseMove(r.MW(), r.MH(), IMouseMod());
    Click(r.MW(), r.MH());
  }
  Events Take()
  {
    auto e = dlg.events;
    dlg.events.clear();
    return e;
  }

  test::FakeDelegate dlg;
  std::unique_ptr<IGraphicsRecording> g;
  MenuControl* opener = nullptr;
  MenuControl* under = nullptr;
  double t = 0.0;
};

TEST_F(PopupMenu, ChoosesByIndexCountingSeparatorsAndCopiesTheMenu)
{
  opener->menu.AddItem("Alpha", IPopupMenu::kChecked, 40);
  opener->menu.AddSeparator();
  opener->menu.AddItem("Beta", IPopupMenu::kDisabled, 41);
  opener->menu.AddItem("Gamma", IPopupMenu::kNoFlags, 42);
  Open();
  ASSERT_TRUE(g->IsPopupMenuOpen());
  // Opened on the press: the press's own release, over the menu or not, chooses nothing.
  EXPECT_EQ(Take(), (Events{"begin 0", "down", "end 0"})); // the mouse released, the gesture ended
  EXPECT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g).L, 100.f);
  EXPECT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g).T, 120.f);
  // Separators and disabled items are not chosen, and the menu stays open.
  ClickItem(1);
  ClickItem(2);
  EXPECT_TRUE(g->IsPopupMenuOpen());
  opener->menu.Clear(); // the graphics shows its own copy
  ClickItem(3);
  EXPECT_FALSE(g->IsPopupMenuOpen());
  EXPECT_EQ(Take(), (Events{"chose 3 3 Gamma"}));
}

TEST_F(PopupMenu, DismissedByEscapeFocusLossOrAPressOutsideThatGoesNoFurther)
{
  opener->menu.AddItem("Alpha");
  Open();
  Take();
  Click(400, 300); // over `under`, which would open its own menu
  EXPECT_EQ(Take(), (Events{"chose 3 none"}));
  EXPECT_FALSE(g->IsPopupMenuOpen());
  Open();
  Take();
  EXPECT_TRUE(g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_ESCAPE)));
  Open();
  g->OnFocusLost();
  EXPECT_EQ(Take(), (Events{"chose 3 none", "begin 0", "down", "end 0", "chose 3 none"}));
  // A press that begins inside and is released outside chooses nothing either.
  Open();
  Take();
  const IRECT r = IGraphicsTestAccess::GetPopupMenuItemBounds(*g, 0);
  Press(r.MW(), r.MH());
  g->OnMouseUp(500, 300, IMouseMod(true));
  EXPECT_TRUE(g->IsPopupMenuOpen());
  EXPECT_EQ(Take(), Events{});
}

TEST_F(PopupMenu, MovedInsideTheWindowAtEveryScale)
{
  for (float scale : {0.75f, 2.f})
  {
    Make(scale);
    for (int i = 0; i < 8; ++i)
      opener->menu.AddItem("A rather long entry name");
    opener->anchor = IRECT(850, 360, 870, 376); // near the right and bottom edges
    Open();
    const IRECT b = IGraphicsTestAccess::GetPopupMenuBounds(*g);
    SCOPED_TRACE(scale);
    EXPECT_FLOAT_EQ(b.R, 880.f);
    EXPECT_FLOAT_EQ(b.B, 382.f);
    EXPECT_FLOAT_EQ(b.H(), 8 * 20.f + 8.f);
    EXPECT_GE(b.L, 0.f);
    // Moved under the pointer: the release of the opening press still chooses nothing.
    opener->anchor = IRECT();
    g->OnFocusLost();
    opener->SetTargetAndDrawRECTs(IRECT(780, 300, 880, 382));
    under->Hide(true);
    Take();
    Press(800, 340);
    ASSERT_TRUE(IGraphicsTestAccess::GetPopupMenuBounds(*g).Contains(800, 340));
    g->OnMouseUp(800, 340, IMouseMod(true));
    EXPECT_TRUE(g->IsPopupMenuOpen());
    EXPECT_EQ(Take(), (Events{"begin 0", "down", "end 0"}));
  }
}

TEST_F(PopupMenu, ALongMenuScrollsToItsLastItem)
{
  for (int i = 0; i < 60; ++i)
    opener->menu.AddItem(("Preset " + std::to_string(i)).c_str(), IPopupMenu::kNoFlags, 100 + i);
  Open();
  // Taller than the window: it fills the window's height and scrolls.
  EXPECT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g).L, 100.f);
  EXPECT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g).T, 0.f);
  EXPECT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g).B, 382.f);
  EXPECT_TRUE(IGraphicsTestAccess::GetPopupMenuItemBounds(*g, 59).Empty());
  // The wheel, then the lower arrow strip (which chooses nothing).
  g->OnMouseWheel(150, 200, IMouseMod(), -40.f);
  const IRECT b = IGraphicsTestAccess::GetPopupMenuBounds(*g);
  Click(b.MW(), b.B - 5.f);
  ASSERT_TRUE(g->IsPopupMenuOpen());
  EXPECT_FLOAT_EQ(IGraphicsTestAccess::GetPopupMenuItemBounds(*g, 59).B, b.B - 14.f);
  Take();
  ClickItem(59);
  EXPECT_EQ(Take(), (Events{"chose 3 59 Preset 59"}));
}

TEST_F(PopupMenu, SubmenusOpenOnHoverAndReportTheSubmenu)
{
  auto* factory = new IPopupMenu();
  factory->AddItem("One", IPopupMenu::kNoFlags, 7);
  factory->AddItem("Two", IPopupMenu::kChecked, 8);
  opener->menu.AddItem("Factory presets", factory);
  opener->menu.AddItem("User");
  Open();
  Take();
  ClickItem(0); // the submenu's title opens it and chooses nothing
  ASSERT_EQ(IGraphicsTestAccess::NPopupMenuLevels(*g), 2);
  EXPECT_FLOAT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g, 1).L,
                  IGraphicsTestAccess::GetPopupMenuBounds(*g, 0).R - 2.f);
  g->SetAllControlsDirty();
  g->OnTick();
  // Shapes, not glyphs: the check mark's two strokes and the submenu arrow.
  EXPECT_EQ(g->Records("DrawLine").size(), 2u);
  EXPECT_EQ(g->Records("FillTriangle").size(), 1u);
  ClickItem(1, 1);
  EXPECT_EQ(Take(), (Events{"chose 3 1 Two"}));
}

TEST_F(PopupMenu, OneAtATimeAndARemovedControlHearsNothing)
{
  opener->menu.AddItem("Alpha");
  Open();
  g->CreatePopupMenu(*under, under->menu, IRECT(0, 0, 10, 10));
  EXPECT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g).L, 100.f);
  g->CreateTextEntry(*under, IText(), IRECT(0, 0, 50, 20), "x");
  EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
  Take();
  g->RemoveAllControls(); // the opener is freed: a choice would reach freed memory
  EXPECT_FALSE(g->IsPopupMenuOpen());
  Click(150, 130);
  EXPECT_FALSE(g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_ESCAPE)));
  EXPECT_EQ(Take(), Events{});
  // A hidden control gets its choice.
  opener = static_cast<MenuControl*>(g->AttachControl(new MenuControl(IRECT(), 0)));
  opener->menu.AddItem("Alpha");
  opener->Hide(true);
  g->CreatePopupMenu(*opener, opener->menu, IRECT(10, 10, 20, 20));
  ClickItem(0);
  EXPECT_EQ(Take(), (Events{"chose 0 0 Alpha"}));
}

} // namespace
