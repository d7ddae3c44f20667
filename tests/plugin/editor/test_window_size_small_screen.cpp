// A 1280 x 720 screen: the editor never asks for more than the screen's work area, and
// the size chosen on a larger screen stays in the state.
#include "WindowSizeCycle.h"

using namespace sizes;
using namespace onscreen;

namespace {
const bool kSmallScreen = (gScreen = "1280x720x24", true);
}

TEST(WindowSizeSmallScreen, ARestoredTwoTimesStateOpensAtTheLargestSizeThatFits)
{
  REQUIRE_X();
  const std::vector<uint8_t> twice = WithStateSize(testsupport::NewPlugin()->GetState(), 1760, 764);
  const Reopened r = Reopen(twice);
  // 1280 / 880 is the largest scale that fits: 1280 x 556, the aspect kept.
  EXPECT_EQ(r.w, 1280);
  EXPECT_EQ(r.h, 556);
  EXPECT_EQ(r.openW, 1280);
  EXPECT_EQ(r.openH, 556);
  for (const auto* state : {&r.state, &r.closed})
  {
    int32_t w = 0, h = 0;
    StateSize(*state, w, h);
    EXPECT_EQ(w, 1760) << "the choice stays as chosen";
    EXPECT_EQ(h, 764);
  }
  // A size that fits is asked as it is.
  const Reopened one = Reopen(WithStateSize(r.state, 880, 382));
  EXPECT_EQ(one.w, 880);
  EXPECT_EQ(one.h, 382);
}
