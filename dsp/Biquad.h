/*
 * Runs one filter section sample by sample, with a0 taken as 1 and two state values carried
 * between calls.
 */
#pragma once

// Second-order filter section in transposed direct form II.
struct BiquadCoefficients
{
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

struct BiquadSection
{
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  double z1 = 0.0;
  double z2 = 0.0;

  inline double Process(double x)
  {
    const double y = b0 * x + z1;
    // Reads the previous sample's z2, so it must come before z2 is overwritten.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }

  // Leaves z1 and z2 alone, so new settings continue from the running state.
  void SetCoefficients(const BiquadCoefficients& c)
  {
    b0 = c.b0;
    b1 = c.b1;
    b2 = c.b2;
    a1 = c.a1;
    a2 = c.a2;
  }

  void ClearState()
  {
    z1 = 0.0;
    z2 = 0.0;
  }
};
