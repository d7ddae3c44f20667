// The editor view as a host sees it through the bundle: platform type, size and
// the size rules a host asks about before resizing.
#include "support/BundleFixture.h"

#include <climits>
#include <string>

#include "pluginterfaces/gui/iplugview.h"

using namespace testsupport;

TEST(EditorView, SizeAndSizeRules)
{
  auto p = NewPlugin();
  Steinberg::IPlugView* view = p->CreateView();
  if (!view)
    GTEST_SKIP() << "built without the editor";
  EXPECT_EQ(view->isPlatformTypeSupported(Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultTrue);
  EXPECT_EQ(view->canResize(), Steinberg::kResultTrue);
  Steinberg::ViewRect r;
  ASSERT_EQ(view->getSize(&r), Steinberg::kResultOk);
  EXPECT_EQ(r.getWidth(), 880);
  EXPECT_EQ(r.getHeight(), 382);
  struct
  {
    int w, h, ew, eh;
  } cases[] = {
    {880, 382, 880, 382},  {1100, 478, 1100, 478}, {660, 764, 660, 287},
    {1760, 287, 661, 287}, {2000, 900, 1760, 764}, {500, 200, 660, 287},
  };
  for (auto& c : cases)
  {
    Steinberg::ViewRect want(0, 0, c.w, c.h);
    view->checkSizeConstraint(&want);
    EXPECT_EQ(want.getWidth(), c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(want.getHeight(), c.eh) << c.w << "x" << c.h;
  }
  view->release();
}

// Any rectangle a host hands over, edges at the ends of int32 included, gets a defined
// answer: a side that int32 cannot hold or an inverted rectangle is refused; a size is
// constrained only where the constrained rectangle still ends inside int32.
TEST(EditorView, AnyHostRectangleIsRefusedOrConstrained)
{
  auto p = NewPlugin();
  Steinberg::IPlugView* view = p->CreateView();
  if (!view)
    GTEST_SKIP() << "built without the editor";
  constexpr Steinberg::int32 kMin = INT32_MIN, kMax = INT32_MAX;
  struct
  {
    Steinberg::ViewRect in;
    bool sized;                      // onSize takes it
    bool accepted;                   // checkSizeConstraint answers it
    Steinberg::ViewRect constrained; // when accepted
  } cases[] = {
    {{0, 0, 0, 0}, true, true, {0, 0, 660, 287}},
    {{0, 0, kMax, kMax}, true, true, {0, 0, 1760, 764}},
    {{kMin, kMin, kMin + 880, kMin + 382}, true, true, {kMin, kMin, kMin + 880, kMin + 382}},
    {{kMin, 0, 1000, 500}, false, false, {}},
    {{0, kMin, 1000, 500}, false, false, {}},
    {{kMin, kMin, kMax, kMax}, false, false, {}},
    {{100, 100, 50, 50}, false, false, {}},
    {{0, 0, 880, -1}, false, false, {}},
    {{kMax - 10, 0, kMax, 10}, true, false, {}},
    {{0, kMax - 10, 880, kMax}, true, false, {}},
  };
  for (const auto& c : cases)
  {
    const std::string what = std::to_string(c.in.left) + "," + std::to_string(c.in.top) + "," +
                             std::to_string(c.in.right) + "," + std::to_string(c.in.bottom);
    Steinberg::ViewRect r = c.in;
    EXPECT_EQ(view->checkSizeConstraint(&r) == Steinberg::kResultTrue, c.accepted) << what;
    const Steinberg::ViewRect want = c.accepted ? c.constrained : c.in;
    EXPECT_TRUE(r.left == want.left && r.top == want.top && r.right == want.right && r.bottom == want.bottom)
      << what << " gave " << r.right << "," << r.bottom;
    Steinberg::ViewRect s = c.in;
    EXPECT_EQ(view->onSize(&s) == Steinberg::kResultTrue, c.sized) << what;
  }
  view->release();
}
