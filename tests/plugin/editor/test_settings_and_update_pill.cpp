// The settings menu and the update pill on the plug-in, with an update state of
// their own: the menu's items and what each choice does, the pill's offer, its
// place beside the title, its cursor and the addresses it opens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "EditorFixture.h"
#include "support/UlvantoTestAccess.h"
#include "plugin/editor/EditorBindings.h"
#include "plugin/editor/SettingsMenu.h"
#include "editor/controls/UpdatePillControl.h"
#include "framework/graphics/IControls.h"
#include "support/TestFiles.h"
#include "updates/Json.h"
#include "updates/UpdateCheck.h"
#include "framework/graphics/IGraphicsTestAccess.h"

using namespace iplug;
using namespace orvessa::controls;
namespace fs = std::filesystem;

namespace {

// Tests the settings menu and the update pill on a plug-in whose licence folder is a temporary
// one, so the update state is what a test writes there. Offer stores a feed and has the check read
// it, the next display tick brings it to the pill, and the pill narrows the title to make room.
// Choose clicks a menu row, whose effect is read from the plug-in, the recorded scales or the
// files in the folder. PillOpens adds a script in place of the browser opener to see which
// addresses a click hands over.
constexpr int kTitleTag = 0;
// Where the menu as built shows its items (separators count).
enum
{
  kMenuThemeFirst = 0,
  // Six themes and a separator come before the sizes: 6 + 1 = 7. Five sizes and a separator lead
  // to 7 + 6 = 13, and a separator at 14 puts the title line at 15.
  kMenuWindowFirst = 7,
  kMenuCheckForUpdates = 13,
  kMenuTitle = 15,
};
const IText kPillStyle(11.5f, IColor(255, 250, 250, 250), "Roboto-Regular");

class SettingsAndPill : public editortest::EditorFixture
{
protected:
  void SetUp() override
  {
    root = testsupport::MakeTempDir("ulvanto-pill");
    ASSERT_FALSE(root.empty());
    // Only named here; Offer creates it, so a test that makes no offer starts without a stored
    // feed.
    folder = root / "Licences";
    ::setenv("ORVESSA_LICENCE_DIR", folder.c_str(), 1);
    EditorFixture::SetUp();
    g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    title = new ITextControl(IRECT(28, 48, 523, 82), "ULVANTO");
    g->AttachControl(title, kTitleTag);
    check = plug->GetUpdateCheck();
    // The getter reports the plug-in's scale until a test fills scaleSeen, which allows scales
    // that no row offers. The setter records the value and passes it on, so both the call and its
    // effect can be checked.
    settings = Attach(new SettingsMenuControl(
      {[this] { return scaleSeen.empty() ? ::GetWindowScale{*plug}() : scaleSeen.back(); },
       [this](float s) {
         scalesSet.push_back(s);
         ::SetWindowScale{*plug}(s);
       },
       ::GetColorTheme{*plug}, ::SetColorTheme{*plug}, AddUpdateMenuItems{nullptr}, OnUpdateMenuItem{nullptr}},
      "0.5.3"));
    pill = Attach(
      new UpdatePillControl(IRECT(363, 47, 523, 77), kPillStyle, check, PlaceTitleBesideUpdatePill{*plug, kTitleTag}));
    // The menu is built before the pill and starts with null in these two functors; they are
    // replaced now that there is a pill to point to.
    settings->mCallbacks.addUpdateItems = AddUpdateMenuItems{pill};
    settings->mCallbacks.onUpdateItem = OnUpdateMenuItem{pill};
    g->OnTick();
  }
  void TearDown() override
  {
    // After this the variable is pointed at the build's own test folder instead of being unset, so
    // later tests in the process do not look in the folder removed here.
    EditorFixture::TearDown();
    ::setenv("ORVESSA_LICENCE_DIR", (std::string(ULVANTO_BINARY_DIR) + "/test-home/licences").c_str(), 1);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // A stored feed that offers `version` with its page, then the check re-reads it.
  void Offer(const std::string& version)
  {
    fs::create_directories(folder);
    // The feed is JSON kept as a string inside the JSON of the stored file, so Quote has to escape
    // its quotation marks. The page is a path without a host; the pill's address gets the site in
    // front of it.
    const std::string feed = "{\"ulvanto\":{\"version\":\"" + version + "\",\"page\":\"/ulvanto#changes\"}}";
    std::ofstream(folder / "updates.json", std::ios::binary)
      << "{\"version\":1,\"checked_at\":" << orvessa::updates::UpdateCheck::DefaultNow()
      << ",\"feed\":" << orvessa::json::Quote(feed) << "}\n";
    // The temporary stream closes at the end of its statement, so the file is complete when it is
    // read here.
    check->Refresh();
  }
  void Choose(int item)
  {
    // The menu has to be open before a row's bounds can be asked for. item is the row's place with
    // the separators counted.
    settings->ShowMenu(IRECT(837, 6, 857, 26));
    const IRECT r = IGraphicsTestAccess::GetPopupMenuItemBounds(*g, item);
    g->OnMouseMove(r.MW(), r.MH(), IMouseMod());
    Click(r.MW(), r.MH());
  }

  fs::path root, folder;
  orvessa::updates::UpdateCheck* check = nullptr;
  ITextControl* title = nullptr;
  SettingsMenuControl* settings = nullptr;
  UpdatePillControl* pill = nullptr;
  std::vector<float> scaleSeen, scalesSet;
};

TEST_F(SettingsAndPill, TheMenusItems)
{
  settings->ShowMenu(IRECT(837, 6, 857, 26));
  ASSERT_TRUE(g->IsPopupMenuOpen());
  const IPopupMenu& m = settings->mMenu;
  ASSERT_EQ(m.NItems(), 16);
  const char* texts[16] = {
    "Green",     "Red",          "Orange",      "Blue",      "Purple", "DAW color",         "", "Window 0.75x",
    "Window 1x", "Window 1.25x", "Window 1.5x", "Window 2x", "",       "Check for updates", "", "Ulvanto 0.5.3"};
  for (int i = 0; i < 16; ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_STREQ(m.GetItem(i)->GetText(), texts[i]);
    EXPECT_EQ(m.GetItem(i)->GetIsSeparator(), i == 6 || i == 12 || i == 14);
    // Three rows are checked at the start: the DAW colour, Window 1x at 7 + 1 = 8, and the update
    // check.
    EXPECT_EQ(m.GetItem(i)->GetChecked(),
              i == int{kMenuThemeFirst} + kThemeDawColor || i == kMenuWindowFirst + 1 || i == kMenuCheckForUpdates);
  }
  EXPECT_FALSE(m.GetItem(kMenuTitle)->GetEnabled());
  // Inside the window, right-aligned to it at the menu button.
  EXPECT_FLOAT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g).R, 880.f);
  // 26 is the bottom of the rectangle given to ShowMenu, so the menu starts right below the
  // button.
  EXPECT_FLOAT_EQ(IGraphicsTestAccess::GetPopupMenuBounds(*g).T, 26.f);
  // The title line chooses nothing; dismissing calls nothing.
  const IRECT t = IGraphicsTestAccess::GetPopupMenuItemBounds(*g, kMenuTitle);
  Click(t.MW(), t.MH());
  EXPECT_TRUE(g->IsPopupMenuOpen());
  g->OnKeyDown(0, 0, IKeyPress(nullptr, kVK_ESCAPE));
  EXPECT_FALSE(g->IsPopupMenuOpen());
  EXPECT_TRUE(scalesSet.empty());
  EXPECT_FALSE(UlvantoTestAccess::RelayoutRequested(*plug).load());
}

// Each item does what its text says, wherever it stands: also with an item more in
// the update group, which moves the items after it.
TEST_F(SettingsAndPill, EachItemActsOnWhatItShows)
{
  // Keyed by the text a row shows and not by its place, so a choice that acts for a neighbouring
  // row is caught. The empty string means that no callback may run.
  std::map<std::string, std::string> expected{{"Check for updates", "update 0"}, {"Something new", ""}};
  for (int i = 0; i < kNumColorThemes; ++i)
    expected[kColorThemes[i].name] = "theme " + std::to_string(i);
  // Both sides go through to_string, so 0.75 is compared as the text "scale 0.750000".
  for (const WindowSizeRow& row : kWindowSizes)
    expected[row.name] = "scale " + std::to_string(row.scale);
  for (const bool itemMore : {false, true})
  {
    SCOPED_TRACE(itemMore ? "an item more before the update check" : "as built");
    std::string done;
    auto* menu =
      Attach(new SettingsMenuControl({[] { return 1.f; }, [&done](float s) { done = "scale " + std::to_string(s); },
                                      [] { return 0; }, [&done](int t) { done = "theme " + std::to_string(t); },
                                      [itemMore](IPopupMenu& m, int firstTag) {
                                        // Pushes "Check for updates" one row down, yet that item
                                        // must still report 0, so the number cannot be taken from
                                        // the row's place in the group.
                                        if (itemMore)
                                          m.AddItem("Something new");
                                        AddUpdateMenuItems{nullptr}(m, firstTag);
                                      },
                                      [&done](int item) { done = "update " + std::to_string(item); }},
                                     "0.5.3"));
    // Shown once just to fill the list and count its rows. The loop shows the menu again in each
    // round, because a choice closes it.
    menu->ShowMenu(IRECT(837, 6, 857, 26));
    const int n = menu->mMenu.NItems();
    int choosable = 0;
    for (int i = 0; i < n; ++i)
    {
      menu->ShowMenu(IRECT(837, 6, 857, 26));
      // Points into the menu's own list and is read again after the click, so making a choice must
      // leave that list in place.
      const IPopupMenu::Item& item = *menu->mMenu.GetItem(i);
      if (!item.IsChoosable())
        continue;
      ++choosable;
      SCOPED_TRACE(item.GetText());
      ASSERT_EQ(expected.count(item.GetText()), 1u);
      done.clear();
      const IRECT r = IGraphicsTestAccess::GetPopupMenuItemBounds(*g, i);
      g->OnMouseMove(r.MW(), r.MH(), IMouseMod());
      Click(r.MW(), r.MH());
      EXPECT_FALSE(g->IsPopupMenuOpen());
      EXPECT_EQ(done, expected[item.GetText()]);
    }
    // The loop passes over rows that cannot be chosen without a word, so the count proves that
    // none was missed: 6 + 5 + 1 = 12 as built, 13 with the added row.
    EXPECT_EQ(choosable, kNumColorThemes + kNumWindowSizes + 1 + (itemMore ? 1 : 0));
  }
}

TEST_F(SettingsAndPill, ThemesAndWindowSizes)
{
  Choose(int{kMenuThemeFirst} + kThemeDawColor); // the current one: no rebuild
  EXPECT_FALSE(UlvantoTestAccess::RelayoutRequested(*plug).load());
  Choose(int{kMenuThemeFirst} + kThemeBlue);
  EXPECT_EQ(plug->ColorTheme(), kThemeBlue);
  // Reads the request and clears it in one step, so it does not linger into later checks.
  EXPECT_TRUE(UlvantoTestAccess::RelayoutRequested(*plug).exchange(false));
  ::SetColorTheme{*plug}(-3); // out of range, as unsigned too
  // An index out of range ends at the first theme; it does not leave the blue one from before.
  EXPECT_EQ(plug->ColorTheme(), kThemeGreen);
  // Every size is set, the one in use too.
  for (int row = 0; row < kNumWindowSizes; ++row)
  {
    Choose(kMenuWindowFirst + row);
    EXPECT_NEAR(plug->GetWindowScale(), kWindowSizes[row].scale, 0.01f);
  }
  // 2x is already in use after the loop and must still reach the setter, hence the two 2.f at the
  // end of the list.
  Choose(kMenuWindowFirst + 4);
  EXPECT_EQ(scalesSet, (std::vector<float>{0.75f, 1.f, 1.25f, 1.5f, 2.f, 2.f}));
  // Between the rows none is checked; within 0.02 of one, that one.
  const struct
  {
    float scale;
    int checked;
  } cases[] = {{1.1f, -1}, {1.01f, 1}, {0.76f, 0}, {1.45f, -1}};
  // 1.01 is 0.01 from 1 and checks row 1, and 0.76 checks row 0. 1.1 and 1.45 are 0.1 and 0.05
  // from the nearest size, too far for a check.
  for (const auto& c : cases)
  {
    scaleSeen = {c.scale};
    settings->ShowMenu(IRECT(837, 6, 857, 26));
    for (int row = 0; row < kNumWindowSizes; ++row)
      EXPECT_EQ(settings->mMenu.GetItem(kMenuWindowFirst + row)->GetChecked(), row == c.checked) << c.scale;
    // Closes the menu, so the next scale is shown in a newly opened one.
    g->OnFocusLost();
  }
}

TEST_F(SettingsAndPill, NoOfferNoPillAndTheTitleAtFullWidth)
{
  EXPECT_TRUE(pill->mPillRect.Empty());
  EXPECT_TRUE(Drawn(pill).empty());
  // Points across the control's bounds, 363 to 523: without an offer it must let the mouse through
  // everywhere, not just draw nothing.
  for (float x : {364.f, 450.f, 522.f})
    EXPECT_FALSE(pill->IsHit(x, 60.f));
  EXPECT_EQ(title->GetRECT(), IRECT(28, 48, 523, 82));
  Click(500, 60);
  EXPECT_EQ(g->GetMouseCursor(), ECursor::ARROW);
}

TEST_F(SettingsAndPill, AnOfferShowsAtTheNextTickAndTheCheckSwitchesOffFromTheMenu)
{
  Offer("0.6.0");
  EXPECT_TRUE(pill->mPillRect.Empty()) << "not before the display tick";
  g->OnTick();
  ASSERT_FALSE(pill->mPillRect.Empty());
  EXPECT_EQ(pill->mPillText, "0.6.0 AVAILABLE");
  EXPECT_EQ(pill->mPillRect.R, 523.f);
  EXPECT_LT(pill->mPillRect.W(), 160.f);
  // The title keeps its left edge and height and ends 10 before the pill.
  EXPECT_EQ(title->GetRECT(), IRECT(28, 48, pill->mPillRect.L - 10.f, 82));
  const auto texts = Only(Drawn(pill), "DrawText");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].color, IColor(255, 10, 10, 10));
  // Off from the menu: the marker is written, the offer goes, the title takes its width back.
  Choose(kMenuCheckForUpdates);
  EXPECT_TRUE(fs::exists(folder / "updates-off"));
  EXPECT_FALSE(check->IsEnabled());
  // The click only switches the check off; pill and title follow at the display tick, as they do
  // for a new offer.
  g->OnTick();
  EXPECT_TRUE(pill->mPillRect.Empty());
  EXPECT_EQ(title->GetRECT().R, 523.f);
  settings->ShowMenu(IRECT(837, 6, 857, 26));
  EXPECT_FALSE(settings->mMenu.GetItem(kMenuCheckForUpdates)->GetChecked());
  // This menu was opened just to read the check mark and is closed before Choose opens its own.
  g->OnFocusLost();
  Choose(kMenuCheckForUpdates);
  EXPECT_FALSE(fs::exists(folder / "updates-off"));
  g->OnTick();
  // No new feed was written in between: switching off left the stored one alone, so the offer
  // comes back from it.
  EXPECT_FALSE(pill->mPillRect.Empty());
}

TEST_F(SettingsAndPill, ALongVersionFillsTheBoundsAndLeavingThePillRestoresTheArrow)
{
  // The longest version a feed can give, in a larger style (SetText places the pill anew).
  Offer("1000.1000.1000");
  g->OnTick();
  EXPECT_LT(pill->mPillRect.W(), 160.f);
  IText larger = kPillStyle;
  larger.mSize = 14.f;
  // At size 14 the text takes the full width of 160. The pill stops at the control's bounds, and
  // the title ends at 363 - 10 = 353.
  pill->SetText(larger);
  EXPECT_EQ(pill->mPillRect, IRECT(363, 47, 523, 77));
  EXPECT_EQ(title->GetRECT().R, 353.f);
  // A shorter version leaves room inside the bounds to the left of the pill, which the move to x
  // 364 below needs.
  Offer("0.6.0");
  g->OnTick();
  const IRECT p = pill->mPillRect;
  g->OnMouseMove(p.MW(), p.MH(), IMouseMod());
  EXPECT_EQ(g->PlatformCursor(), ECursor::HAND);
  EXPECT_EQ(Only(Drawn(pill), "FillRoundRect").at(0).color, pill->mHoverFill);
  g->OnMouseMove(364, p.MH(), IMouseMod()); // inside the bounds, left of the pill
  EXPECT_EQ(g->PlatformCursor(), ECursor::ARROW);
  EXPECT_EQ(Only(Drawn(pill), "FillRoundRect").at(0).color, pill->mFill);
}

// A stand-in browser opener on PATH that records each address it is given.
class PillOpens : public SettingsAndPill
{
protected:
  void SetUp() override
  {
    SettingsAndPill::SetUp();
    log = root / "opened.txt";
    // Named like the usual opener on Linux desktops, in a folder put first on PATH, so it is found
    // ahead of an installed one.
    const fs::path opener = root / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << log.string() << "\"\n";
    ::chmod(opener.c_str(), 0755);
    // Copied before PATH changes. It stays on as the tail of the new PATH, so other programs are
    // still found, and is put back in TearDown.
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (root.string() + ":" + savedPath).c_str(), 1);
  }
  void TearDown() override
  {
    ::setenv("PATH", savedPath.c_str(), 1);
    // Removes the folder with the script and its log, once PATH no longer names it.
    SettingsAndPill::TearDown();
  }
  std::string Opened()
  {
    // The script runs as a process of its own and may write after the click has returned. The wait
    // is at most 100 times 10 ms, one second; without a file the result is an empty string.
    for (int i = 0; i < 100 && !fs::exists(log); ++i)
      usleep(10000);
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path log;
  std::string savedPath;
};

TEST_F(PillOpens, OnlyPagesOfTheMakersSite)
{
  Offer("0.6.0");
  g->OnTick();
  const std::string site = orvessa::updates::kSiteBaseUrl;
  ASSERT_EQ(site.rfind("https://", 0), 0u);
  // The second address begins with the whole site text, so comparing beginnings is not enough: a
  // slash has to follow the host. The bare site lacks that slash and is refused too.
  const std::string refused[] = {"https://evil.example/x",
                                 site + ".evil.example/x",
                                 "http://" + site.substr(8) + "/x",
                                 "javascript:alert(1)",
                                 "file:///etc/passwd",
                                 site + "/x\nrm -rf /",
                                 site,
                                 ""};
  const IRECT p = pill->mPillRect;
  for (const auto& url : refused)
  {
    // Set on the pill directly, past the feed, so that the decision under test is the one made at
    // the click.
    pill->mPageUrl = url;
    Click(p.MW(), p.MH());
  }
  // There is no event to wait for when nothing should open; 100 ms give a script started by
  // mistake time to write its log.
  usleep(100000);
  EXPECT_FALSE(fs::exists(log));
  // Brings back the address of the stored offer, in place of the last one set by hand.
  pill->Refresh();
  EXPECT_EQ(pill->mPageUrl, site + "/ulvanto#changes");
  Click(p.MW(), p.MH());
  // The script appends to its log, so a single line also shows that none of the refused addresses
  // was opened late.
  EXPECT_EQ(Opened(), site + "/ulvanto#changes\n");
}

} // namespace
