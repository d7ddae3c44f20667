#pragma once
// Limiter Link as arithmetic: the threshold and ceiling the link remembers, and the
// pair that an edit of one of them leads to.

// The threshold and ceiling the link saw last (dB).
struct LimiterLinkPair
{
  double threshold = 0.0;
  double ceiling = -2.0;
};

// What the link does after an edit.
struct LimiterLinkMove
{
  LimiterLinkPair pair;      // the pair to remember next
  bool moves = false;        // false: the partner changed unseen, nothing is set
  bool movesPartner = false; // the partner is set to its value in pair
};

// The threshold (thresholdMoved) or the ceiling was edited to movedDb while its partner
// reads partnerDb: both move by the same dB from the remembered pair, the move cut
// short so that both stay within -30..0 dB.
LimiterLinkMove LinkLimiterPair(LimiterLinkPair remembered, bool thresholdMoved, double movedDb, double partnerDb);
