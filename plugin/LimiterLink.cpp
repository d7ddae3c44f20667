/*
 * Computes a linked move from its arguments alone and keeps no state, so the caller passes in the
 * remembered pair each time.
 */
#include "plugin/LimiterLink.h"

#include <algorithm>
#include <cmath>

LimiterLinkMove LinkLimiterPair(LimiterLinkPair remembered, bool thresholdMoved, double movedDb, double partnerDb)
{
  const double t0 = remembered.threshold, c0 = remembered.ceiling;
  const double rememberedP = thresholdMoved ? t0 : c0;
  const double rememberedO = thresholdMoved ? c0 : t0;
  LimiterLinkMove m;
  if (std::fabs(partnerDb - rememberedO) > 1e-6)
  {
    // The partner changed unseen: take both as they are, move nothing.
    m.pair = thresholdMoved ? LimiterLinkPair{movedDb, partnerDb} : LimiterLinkPair{partnerDb, movedDb};
    return m;
  }
  const double delta = movedDb - rememberedP;
  const double upper = -std::max(t0, c0);
  const double lower = -30.0 - std::min(t0, c0);
  // From -5/-2 dB, a threshold edit to 0 asks for +5; upper is 2, so the pair becomes -3/0 and
  // keeps its 3 dB gap.
  const double cut = delta > upper ? upper : std::max(delta, lower);
  m.pair = {t0 + cut, c0 + cut};
  m.moves = true;
  m.movesPartner = cut != 0.0;
  return m;
}
