// The preset bar over fake callbacks on the recording back end: its layout, the
// browsing, stepping, saving and deleting rules, the modified mark and the name fitting.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "plugin/editor/HeaderControls.h"
#include "editor/controls/PresetBarControl.h"
#include "framework/graphics/IGraphicsTestAccess.h"

using namespace iplug;
using namespace orvessa::controls;

namespace {

// Runs the preset bar against lambdas over the fixture's own members, so no preset file is
// involved. A test sets names, current and modified, sends mouse or key input through the graphics
// object, and then compares the recorded calls and the drawn texts and shapes. Click positions
// come from the bar's own layout, whose numbers are pinned in one test, so the others keep working
// when the layout moves.
const IColor kText(255, 250, 250, 250), kDim(107, 250, 250, 250), kDanger(255, 255, 157, 46);

PresetBarStyle LayoutStyle()
{
  return MakePresetBarStyle(
    IText(11.f, kText, "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f, IColor(255, 30, 30, 30), kText));
}

class PresetBar : public editortest::EditorFixture
{
protected:
  void SetUp() override
  {
    EditorFixture::SetUp();
    g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    // The bar asks for its state through these lambdas, so a test only changes a member and the
    // next drawing or click sees it. Load, save and delete do nothing but record: after "load A"
    // current is unchanged, and a test that needs another current name sets it itself. They
    // capture this, so the bar must not use them after the fixture is gone.
    PresetBarCallbacks cb;
    cb.listUserNames = [this] { return names; };
    cb.currentName = [this] { return current; };
    cb.loadUser = [this](const std::string& n) { calls.push_back("load " + n); };
    cb.saveAs = [this](const std::string& n) { calls.push_back("save " + n); };
    cb.deleteUser = [this](const std::string& n) { calls.push_back("delete " + n); };
    cb.isModified = [this] { return modified; };
    bar = Attach(new PresetBarControl(IRECT(0, 0, 880, 32), LayoutStyle(), std::move(cb),
                                      [this](const IRECT& r) { settingsAt.push_back(r); }));
    layout = bar->GetLayout();
  }
  void ClickZone(const IRECT& r) { Click(r.MW(), r.MH()); }
  void Hover(const IRECT& r) { g->OnMouseMove(r.MW(), r.MH(), IMouseMod()); }
  // Hands out the calls and leaves the list empty, so each check sees only what came after the
  // previous one.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
  // The texts drawn by the bar, with their colours.
  std::vector<std::pair<std::string, IColor>> Texts()
  {
    // Keeps the drawing order, on which the tests rely: 0 is the name, 1 Save, 2 Save as, 3
    // Delete.
    std::vector<std::pair<std::string, IColor>> out;
    for (const auto& r : Only(Drawn(bar), "DrawText"))
      out.emplace_back(r.text, r.color);
    return out;
  }
  // at throws when the bar draws no text, which fails the test instead of reading past the end.
  std::string NameShown() { return Texts().at(0).first; }

  std::vector<std::string> names, calls;
  std::string current;
  bool modified = false;
  std::vector<IRECT> settingsAt;
  PresetBarControl* bar = nullptr;
  PresetBarLayout layout;
};

using Calls = std::vector<std::string>;

TEST_F(PresetBar, LayoutOfTheEditorsBarAndItsZones)
{
  EXPECT_NEAR(layout.prevArrow.W(), 20.48f, 1e-4);
  EXPECT_NEAR(layout.prevArrow.L, 22.27f, 0.005);
  // Agrees with an arrow as high as it is wide, centred in the bar's height of 32: (32 - 20.48) /
  // 2 = 5.76.
  EXPECT_NEAR(layout.prevArrow.T, 5.76f, 1e-4);
  EXPECT_NEAR(layout.nameField.W(), 210.f, 1e-3);
  EXPECT_NEAR(layout.deleteButton.R, 498.92f, 0.005);
  EXPECT_NEAR(layout.menuButton.L, 837.05f, 0.005);
  // The menu button is as wide as an arrow: 857.53 - 837.05 = 20.48.
  EXPECT_NEAR(layout.menuButton.R, 857.53f, 0.005);
  // Left and top edges inside, right and bottom outside.
  const IRECT& p = layout.prevArrow;
  EXPECT_EQ(bar->HitTestZone(p.L, p.T), kZonePrev);
  // The arrow's right edge already belongs to the name field: the two zones touch, so no click
  // falls between them.
  EXPECT_EQ(bar->HitTestZone(p.R, p.T), kZoneName);
  EXPECT_EQ(bar->HitTestZone(p.MW(), p.B), kZoneNone);
  EXPECT_EQ(bar->HitTestZone(layout.nextArrow.R, p.MH()), kZoneNone); // the gap before Save
  EXPECT_EQ(bar->HitTestZone(layout.menuButton.R - 0.01f, p.MH()), kZoneMenu);
  EXPECT_EQ(bar->HitTestZone(layout.menuButton.R, p.MH()), kZoneNone);
}

TEST_F(PresetBar, AnEmptyFolderWithoutAPreset)
{
  // The pointer has to rest on the arrow before the drawing, or the count of fills below would
  // prove nothing about hovering.
  Hover(layout.prevArrow);
  const auto drawn = Drawn(bar);
  for (const auto& r : Only(drawn, "FillTriangle"))
    EXPECT_EQ(r.color, kDim) << "dim arrows";
  EXPECT_EQ(Only(drawn, "FillRoundRect").size(), 7u)
    << "no hover fill on a disabled arrow: name field, three buttons, three menu bars";
  const auto texts = Texts();
  EXPECT_EQ(texts[0], std::make_pair(std::string("no preset"), kDim));
  EXPECT_EQ(texts[1], std::make_pair(std::string("Save"), kDim));
  EXPECT_EQ(texts[2], std::make_pair(std::string("Save as"), kText));
  EXPECT_EQ(texts[3], std::make_pair(std::string("Delete"), kDim));
  // None of these five has anything to act on without names and a current preset. Save as is left
  // out because it must still work, with an empty field to type in.
  for (const IRECT* r :
       {&layout.prevArrow, &layout.nextArrow, &layout.nameField, &layout.saveButton, &layout.deleteButton})
    ClickZone(*r);
  EXPECT_FALSE(g->IsPopupMenuOpen());
  EXPECT_EQ(Take(), Calls{});
  ClickZone(layout.saveAsButton);
  ASSERT_EQ(g->GetControlInTextEntry(), bar);
  EXPECT_EQ(IGraphicsTestAccess::GetTextEntryEditor(*g)->Text(), "");
}

TEST_F(PresetBar, SteppingWrapsAndStartsAtAnEndForAnUnlistedName)
{
  names = {"A", "B", "C"};
  // From C, the last, forward wraps to A; from A backward wraps to C. A name that is not in the
  // list, or no name, has no position to step from, so forward takes the first preset and backward
  // the last.
  const struct
  {
    const char* current;
    int direction;
    const char* loads;
  } cases[] = {{"C", +1, "load A"},    {"A", -1, "load C"},    {"B", +1, "load C"}, {"B", -1, "load A"},
               {"gone", +1, "load A"}, {"gone", -1, "load C"}, {"", +1, "load A"},  {"", -1, "load C"}};
  for (const auto& c : cases)
  {
    current = c.current;
    ClickZone(c.direction > 0 ? layout.nextArrow : layout.prevArrow);
    EXPECT_EQ(Take(), Calls{c.loads}) << c.current << " " << c.direction;
  }
  current = "A";
  // current stays "A" because the fake load only records, so a second step would show as another
  // "load B" in the list.
  DoubleClick(layout.nextArrow.MW(), layout.nextArrow.MH());
  EXPECT_EQ(Take(), Calls{"load B"}) << "a double click steps once";
}

TEST_F(PresetBar, DeleteArmsThenDeletesAndAnythingInBetweenDisarms)
{
  names = {"A", "B"};
  current = "B";
  auto deleteLabel = [&] { return Texts().at(3); };
  // The pointer goes onto the button first, since moving off it is one of the things that disarm.
  Hover(layout.deleteButton);
  ClickZone(layout.deleteButton);
  EXPECT_EQ(deleteLabel(), std::make_pair(std::string("Sure?"), kDanger));
  const auto outlines = Only(Drawn(bar), "DrawRoundRect");
  EXPECT_EQ(outlines.back().color, kDanger);
  EXPECT_EQ(Take(), Calls{});
  ClickZone(layout.deleteButton);
  EXPECT_EQ(Take(), Calls{"delete B"});
  EXPECT_EQ(deleteLabel().first, "Delete");
  const std::function<void()> disarms[] = {
    [&] { Hover(layout.saveAsButton); }, // moving off the button
    [&] { g->OnMouseOut(); },            // leaving the bar
    [&] {
      // Save makes a call of its own, taken out here so that the empty list expected below speaks
      // for Delete alone.
      ClickZone(layout.saveButton);
      Take();
    }, // another zone
  };
  for (const auto& disarm : disarms)
  {
    Hover(layout.deleteButton);
    ClickZone(layout.deleteButton);
    disarm();
    // Back on the button, the press must count as a first one: no call, and the label asks again.
    Hover(layout.deleteButton);
    ClickZone(layout.deleteButton);
    EXPECT_EQ(Take(), Calls{}) << "armed afresh, not deleted";
    EXPECT_EQ(deleteLabel().first, "Sure?");
    // Disarms before the next round, whose first press would otherwise delete.
    g->OnMouseOut();
  }
}

TEST_F(PresetBar, SaveAndSaveAs)
{
  names = {"Warm"};
  current = "Warm";
  ClickZone(layout.saveButton);
  EXPECT_EQ(Take(), Calls{"save Warm"});
  // Spaces and tabs are trimmed at both ends and kept inside, so the first text is saved as
  // "Bright mix". Text of nothing but blanks, or none at all, ends the entry without a call.
  const struct
  {
    const char* typed;
    Calls saves;
  } cases[] = {{" \tBright mix\t ", {"save Bright mix"}}, {" \t \t", {}}, {"", {}}};
  for (const auto& c : cases)
  {
    ClickZone(layout.saveAsButton);
    ASSERT_EQ(IGraphicsTestAccess::GetTextEntryEditor(*g)->Text(), "Warm");
    // One Delete has to clear the whole prefilled name, which relies on the entry opening with its
    // text selected.
    g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_DELETE));
    if (*c.typed)
      g->OnKeyDown(0, 0, IKeyPress(c.typed, kVK_NONE));
    g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_RETURN));
    EXPECT_EQ(Take(), c.saves) << "'" << c.typed << "'";
  }
  // A second press of the double click, focus loss or a click elsewhere saves nothing.
  DoubleClick(layout.saveAsButton.MW(), layout.saveAsButton.MH());
  ClickZone(layout.saveAsButton);
  g->OnFocusLost();
  ClickZone(layout.saveAsButton);
  Click(600, 200);
  EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
  EXPECT_EQ(Take(), Calls{});
}

TEST_F(PresetBar, ModifiedMarkAndNamesCutToTheField)
{
  const std::string longName(60, 'W');
  // Each accented letter takes two bytes, so a cut that counted bytes could leave half of one.
  const std::string accented = std::string(40, 'W') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"; // ends in "éééé"
  // Continuation bytes without a lead byte, and FF, which UTF-8 does not use: the cut has to end
  // and still fit the width on text that is not valid.
  const std::string malformed = std::string(40, 'W') + "\xE2\x80\x80\x80\x80\xFF\x80";
  const struct
  {
    std::string name;
    bool modified;
    std::string shownEnd;
  } cases[] = {{"Warm", false, "Warm"},      {"Warm", true, "Warm*"},     {longName, false, "W\u2026"},
               {longName, true, "W\u2026*"}, {accented, true, "\u2026*"}, {malformed, false, "\u2026"}};
  for (const auto& c : cases)
  {
    current = c.name;
    modified = c.modified;
    const std::string shown = NameShown();
    SCOPED_TRACE(c.shownEnd);
    ASSERT_GE(shown.size(), c.shownEnd.size());
    EXPECT_EQ(shown.substr(shown.size() - c.shownEnd.size()), c.shownEnd);
    IRECT r;
    // The text leaves 5.76 free on each side of the field: 210 - 2 * 5.76 = 198.48. The 0.01 takes
    // up float rounding.
    EXPECT_LE(g->MeasureText(LayoutStyle().textStyle, shown.c_str(), r), layout.nameField.W() - 2.f * 5.76f + 0.01f)
      << shown;
    if (c.name != malformed)
    {
      // What stands before the expected end must equal the start of the real name byte for byte.
      // The malformed name is checked for its ending and width only.
      EXPECT_EQ(c.name.compare(0, shown.size() - c.shownEnd.size(), shown, 0, shown.size() - c.shownEnd.size()), 0)
        << "cut at a character boundary of the name";
    }
  }
  // The accented name keeps whole characters only.
  current = accented;
  const std::string shown = NameShown();
  const std::string kept = shown.substr(0, shown.size() - std::string("\u2026*").size());
  // The first 40 bytes are single-byte letters and each accented one adds two, so 42 or 44 kept
  // bytes are whole while 41 would hold half a character.
  EXPECT_TRUE(kept.size() <= 40 || (kept.size() - 40) % 2 == 0) << kept;
}

TEST_F(PresetBar, TheMenuListsChecksLoadsAndTheSettingsButtonOpensAtItself)
{
  names = {"Bright", "Warm", "Wide"};
  current = "Warm";
  ClickZone(layout.nameField);
  ASSERT_TRUE(g->IsPopupMenuOpen());
  EXPECT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g).L, layout.nameField.L);
  // The menu hangs from the name field: same left edge, its top at the field's bottom.
  EXPECT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g).T, layout.nameField.B);
  ASSERT_EQ(bar->mMenu.NItems(), 3);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(bar->mMenu.GetItem(i)->GetText(), names[static_cast<size_t>(i)]);
    // Index 1 is "Warm", the current preset, and no other row may be checked.
    EXPECT_EQ(bar->mMenu.GetItem(i)->GetChecked(), i == 1);
  }
  Click(600, 300); // dismissed
  EXPECT_FALSE(g->IsPopupMenuOpen());
  EXPECT_EQ(Take(), Calls{});
  ClickZone(layout.nameField);
  const IRECT wide = IGraphicsTestAccess::GetPopupMenuItemBounds(*g, 2);
  g->OnMouseMove(wide.MW(), wide.MH(), IMouseMod());
  Click(wide.MW(), wide.MH());
  EXPECT_EQ(Take(), Calls{"load Wide"});
  ClickZone(layout.menuButton);
  // Exactly one entry: the earlier clicks on the name field and in its menu must not have reached
  // the settings callback.
  ASSERT_EQ(settingsAt.size(), 1u);
  EXPECT_EQ(settingsAt[0], layout.menuButton);
}

} // namespace
