// Limiter Link's arithmetic: both move by the edit's dB from the remembered pair, cut
// short at -30 and 0 dB, and nothing moves once the partner changed unseen.
#include <gtest/gtest.h>

#include "plugin/LimiterLink.h"

namespace {

struct Case
{
  const char* what;
  LimiterLinkPair remembered;
  bool thresholdMoved;
  double movedDb, partnerDb;
  LimiterLinkPair pair;
  bool moves, movesPartner;
};

// Worked by hand: the cut keeps max(t, c) <= 0 and min(t, c) >= -30.
const Case kCases[] = {
  {"threshold down", {0, -2}, true, -6, -2, {-6, -8}, true, true},
  {"ceiling down", {-10, -2}, false, -5, -10, {-13, -5}, true, true},
  {"ceiling up to 0", {-10, -2}, false, 0, -10, {-8, 0}, true, true},
  {"threshold up, cut at the ceiling's 0", {-10, -2}, true, -3, -2, {-8, 0}, true, true},
  {"threshold down, cut at the ceiling's -30", {-20, -25}, true, -30, -25, {-25, -30}, true, true},
  {"ceiling up with the threshold at 0", {0, -2}, false, -1, 0, {0, -2}, true, false},
  {"partner changed unseen", {0, -2}, true, -6, -4, {-6, -4}, false, false},
  {"partner changed unseen, ceiling edited", {-3, -2}, false, -5, -9, {-9, -5}, false, false},
};

TEST(LimiterLinkPair, MovesBothByTheEditCutAtTheRange)
{
  for (const Case& c : kCases)
  {
    const LimiterLinkMove m = LinkLimiterPair(c.remembered, c.thresholdMoved, c.movedDb, c.partnerDb);
    EXPECT_DOUBLE_EQ(m.pair.threshold, c.pair.threshold) << c.what;
    EXPECT_DOUBLE_EQ(m.pair.ceiling, c.pair.ceiling) << c.what;
    EXPECT_EQ(m.moves, c.moves) << c.what;
    EXPECT_EQ(m.movesPartner, c.movesPartner) << c.what;
  }
}

} // namespace
