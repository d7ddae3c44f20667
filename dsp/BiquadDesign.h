#pragma once

#include "dsp/Biquad.h"

// Second-order section designs after the Audio EQ Cookbook (R. Bristow-Johnson).
// All results are normalised by a0. The frequency is capped at 0.49 x the
// sample rate before w0 = 2 pi f / fs is formed. The sample rate must be above 0.

// Peaking EQ: gainDb at freqHz, bandwidth set by q.
BiquadCoefficients DesignPeak(double freqHz, double q, double gainDb, double sampleRate);

// Low shelf: gainDb below freqHz; q is used directly (alpha = sin w0 / 2q).
BiquadCoefficients DesignLowShelf(double freqHz, double q, double gainDb, double sampleRate);

// High shelf: gainDb above freqHz; q is used directly (alpha = sin w0 / 2q).
BiquadCoefficients DesignHighShelf(double freqHz, double q, double gainDb, double sampleRate);

// Low-pass and high-pass (Butterworth at q = 1/sqrt 2).
BiquadCoefficients DesignLowPass(double freqHz, double q, double sampleRate);
BiquadCoefficients DesignHighPass(double freqHz, double q, double sampleRate);

// Second-order all-pass with the low-pass's denominator: b0 = a2, b1 = a1, b2 = 1.
BiquadCoefficients DesignAllPass(double freqHz, double q, double sampleRate);

// Linear magnitude of a section at freqHz.
double BiquadMagnitude(const BiquadCoefficients& c, double freqHz, double sampleRate);
