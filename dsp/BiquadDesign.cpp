/*
 * Turns a frequency, a Q and, for the peak and shelves, a gain in dB into section coefficients.
 * The designs take their angle from Omega and pass raw polynomials to Normalise, except the
 * all-pass, which rearranges a finished low-pass. BiquadMagnitude works the other way, evaluating
 * finished coefficients at a frequency.
 */
#include "dsp/BiquadDesign.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;

// The cap holds the angle below pi: at 48000 Hz, 30000 Hz becomes 23520 Hz, or 0.98 pi, so its
// sine stays positive.
double Omega(double freqHz, double sampleRate) { return 2.0 * kPi * std::min(freqHz, 0.49 * sampleRate) / sampleRate; }

BiquadCoefficients Normalise(double b0, double b1, double b2, double a0, double a1, double a2)
{
  BiquadCoefficients c;
  c.b0 = b0 / a0;
  c.b1 = b1 / a0;
  c.b2 = b2 / a0;
  c.a1 = a1 / a0;
  c.a2 = a2 / a0;
  return c;
}
} // namespace

BiquadCoefficients DesignPeak(double freqHz, double q, double gainDb, double sampleRate)
{
  // Root of the linear gain, since A multiplies alpha above and divides it below: +12 dB gives A =
  // 1.995 and a centre gain of A * A = 3.98.
  const double A = std::pow(10.0, gainDb / 40.0);
  const double w0 = Omega(freqHz, sampleRate);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double cw = std::cos(w0);
  return Normalise(1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A);
}

BiquadCoefficients DesignLowShelf(double freqHz, double q, double gainDb, double sampleRate)
{
  const double A = std::pow(10.0, gainDb / 40.0);
  const double w0 = Omega(freqHz, sampleRate);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double cw = std::cos(w0);
  const double s = 2.0 * std::sqrt(A) * alpha;
  // At 0 Hz the s terms cancel and the sums leave A * A, the full gain.
  return Normalise(A * ((A + 1.0) - (A - 1.0) * cw + s), 2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                   A * ((A + 1.0) - (A - 1.0) * cw - s), (A + 1.0) + (A - 1.0) * cw + s,
                   -2.0 * ((A - 1.0) + (A + 1.0) * cw), (A + 1.0) + (A - 1.0) * cw - s);
}

BiquadCoefficients DesignHighShelf(double freqHz, double q, double gainDb, double sampleRate)
{
  const double A = std::pow(10.0, gainDb / 40.0);
  const double w0 = Omega(freqHz, sampleRate);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double cw = std::cos(w0);
  const double s = 2.0 * std::sqrt(A) * alpha;
  // The low shelf mirrored in frequency: at 0 Hz the gain is 1.
  return Normalise(A * ((A + 1.0) + (A - 1.0) * cw + s), -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                   A * ((A + 1.0) + (A - 1.0) * cw - s), (A + 1.0) - (A - 1.0) * cw + s,
                   2.0 * ((A - 1.0) - (A + 1.0) * cw), (A + 1.0) - (A - 1.0) * cw - s);
}

BiquadCoefficients DesignLowPass(double freqHz, double q, double sampleRate)
{
  const double w0 = Omega(freqHz, sampleRate);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double cw = std::cos(w0);
  // Numerator and denominator both sum to 2 (1 - cw), giving unity gain at 0 Hz.
  return Normalise((1.0 - cw) * 0.5, 1.0 - cw, (1.0 - cw) * 0.5, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

BiquadCoefficients DesignHighPass(double freqHz, double q, double sampleRate)
{
  const double w0 = Omega(freqHz, sampleRate);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double cw = std::cos(w0);
  // The numerator sums to 0, so a constant input is removed.
  return Normalise((1.0 + cw) * 0.5, -(1.0 + cw), (1.0 + cw) * 0.5, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

BiquadCoefficients DesignAllPass(double freqHz, double q, double sampleRate)
{
  const BiquadCoefficients lp = DesignLowPass(freqHz, q, sampleRate);
  BiquadCoefficients c;
  // The numerator is the denominator reversed, so the magnitude is 1 at every frequency and only
  // the phase turns.
  c.b0 = lp.a2;
  c.b1 = lp.a1;
  c.b2 = 1.0;
  c.a1 = lp.a1;
  c.a2 = lp.a2;
  return c;
}

// Takes freqHz as given, without Omega's cap.
double BiquadMagnitude(const BiquadCoefficients& c, double freqHz, double sampleRate)
{
  // |B(e^jw)| / |A(e^jw)| with z^-1 = cos w - j sin w.
  const double w = 2.0 * kPi * freqHz / sampleRate;
  const double c1 = std::cos(w), s1 = std::sin(w);
  const double c2 = std::cos(2.0 * w), s2 = std::sin(2.0 * w);
  const double nr = c.b0 + c.b1 * c1 + c.b2 * c2;
  const double ni = -(c.b1 * s1 + c.b2 * s2);
  const double dr = 1.0 + c.a1 * c1 + c.a2 * c2;
  const double di = -(c.a1 * s1 + c.a2 * s2);
  return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}
