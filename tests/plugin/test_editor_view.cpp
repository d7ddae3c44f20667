// The editor view as a host sees it through the bundle: platform type, size and
// the size rules a host asks about before resizing.
#include "support/BundleFixture.h"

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
