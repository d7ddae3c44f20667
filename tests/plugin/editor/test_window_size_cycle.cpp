// Save and reload in a host, over and over: a saved editor size reopens as the same
// window for every window size of the settings menu and for sizes a drag leaves.
#include <string>

#include "WindowSizeCycle.h"
#include "plugin/editor/SettingsMenu.h"

using namespace sizes;
using namespace onscreen;

namespace {

// The window of a scale at screen scale 1 (the graphics' rounding).
int Side(int design, float scale) { return static_cast<int>(std::lround(static_cast<float>(design) * scale)); }

// Cycles a state through new instances; every reopening must be the first one's window.
void ExpectFixedPoint(std::vector<uint8_t> state, int w, int h, const std::string& what)
{
  for (int cycle = 0; cycle < 4; ++cycle)
  {
    const Reopened r = Reopen(state);
    EXPECT_EQ(r.w, w) << what << " cycle " << cycle;
    EXPECT_EQ(r.h, h) << what << " cycle " << cycle;
    EXPECT_EQ(r.openW, w) << what << " cycle " << cycle;
    EXPECT_EQ(r.openH, h) << what << " cycle " << cycle;
    int32_t sw = 0, sh = 0, cw = 0, ch = 0;
    StateSize(r.state, sw, sh);
    StateSize(r.closed, cw, ch);
    EXPECT_EQ(cw, sw) << what << ": the state of the closed editor holds what the open one did";
    EXPECT_EQ(ch, sh) << what;
    state = cycle % 2 ? r.closed : r.state;
  }
}

} // namespace

TEST(WindowSizeCycle, EveryMenuSizeReopensAsItself)
{
  REQUIRE_X();
  for (const auto& row : kWindowSizes)
  {
    const int w = Side(880, row.scale), h = Side(382, row.scale);
    // The editor shown at the row's size (as the host sizes it to the menu's request).
    auto p = testsupport::NewPlugin();
    Steinberg::IPlugView* view = p->CreateView();
    ASSERT_NE(view, nullptr);
    onscreen::HostWindow host(w, h);
    ASSERT_EQ(view->attached(host.Parent(), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
    Steinberg::ViewRect rect(0, 0, w, h);
    EXPECT_EQ(view->onSize(&rect), Steinberg::kResultTrue);
    EXPECT_EQ(Size(view).getWidth(), w) << row.name;
    EXPECT_EQ(Size(view).getHeight(), h) << row.name;
    const std::vector<uint8_t> state = p->GetState();
    int32_t sw = 0, sh = 0;
    StateSize(state, sw, sh);
    EXPECT_EQ(sw, w) << row.name << ": the state stores the window";
    EXPECT_EQ(sh, h) << row.name;
    EXPECT_EQ(view->removed(), Steinberg::kResultOk);
    view->release();
    ExpectFixedPoint(state, w, h, row.name);
  }
}

// A corner drag leaves any scale in between; the state holds its window, whatever its
// rounding (1100 x 477 is 1.2497, not 1.25).
TEST(WindowSizeCycle, DraggedSizesReopenAsThemselves)
{
  REQUIRE_X();
  const std::vector<uint8_t> base = testsupport::NewPlugin()->GetState();
  for (const float scale : {0.8125f, 1.1f, 1.2497f, 1.337f, 1.7777f, 1.9994f})
  {
    const int w = Side(880, scale), h = Side(382, scale);
    ExpectFixedPoint(WithStateSize(base, w, h), w, h, std::to_string(w) + "x" + std::to_string(h));
  }
}

// States the previous writer stored 1 px short (it truncated 477.5 to 477) open at a
// size that then stays put.
TEST(WindowSizeCycle, ShortSizesOfOlderStatesSettle)
{
  REQUIRE_X();
  const std::vector<uint8_t> base = testsupport::NewPlugin()->GetState();
  struct
  {
    int w, h, ew, eh;
  } cases[] = {{1100, 477, 1100, 477}, {660, 286, 660, 287}, {1320, 573, 1320, 573}};
  for (const auto& c : cases)
    ExpectFixedPoint(WithStateSize(base, c.w, c.h), c.ew, c.eh, std::to_string(c.w) + "x" + std::to_string(c.h));
}
