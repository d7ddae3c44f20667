#pragma once

#include "dsp/EqTables.h"

// Travel of the EQ parameters: normalised position 0..1 to dB and back. The
// centre is 0 dB, the quarter points are +-knee, the ends +-limit, so half of
// each side of the travel covers 0..knee. Band 0 is Low, 1 Mid, anything else
// High.

constexpr double kEqMidKneeDb = 3.0;
constexpr double kEqMidMaxDb = 6.0;

inline double EqTravelKneeDb(int band)
{
  return band == 0 ? kEqLowTable.kneeDb : band == 1 ? kEqMidKneeDb : kEqHighTable.kneeDb;
}

inline double EqTravelMaxDb(int band)
{
  return band == 0 ? kEqLowTable.maxDb : band == 1 ? kEqMidMaxDb : kEqHighTable.maxDb;
}

// NaN reads as the centre (0 dB).
inline double EqTravelNormalizedToValue(int band, double normalized)
{
  const double k = EqTravelKneeDb(band);
  const double m = EqTravelMaxDb(band);
  const double s = 2.0 * normalized - 1.0;
  const double a = s < 0.0 ? -s : s;
  const double t = a > 1.0 ? 1.0 : (a > 0.0 ? a : 0.0);
  const double v = t <= 0.5 ? 2.0 * k * t : k + (m - k) * 2.0 * (t - 0.5);
  return s < 0.0 ? -v : v;
}

// NaN reads as 0 dB (0.5).
inline double EqTravelValueToNormalized(int band, double valueDb)
{
  const double k = EqTravelKneeDb(band);
  const double m = EqTravelMaxDb(band);
  const double mag = valueDb < 0.0 ? -valueDb : valueDb;
  const double a = mag > m ? m : (mag > 0.0 ? mag : 0.0);
  double n = a <= k ? a * 0.5 / k : 0.5 + (a - k) * 0.5 / (m - k);
  if (valueDb < 0.0)
    n = -n;
  return (n + 1.0) * 0.5;
}
