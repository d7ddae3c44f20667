#include <cmath>
#include <utility>

#include "dsp/Limiter.h"

double DesignTruePeakFilter(int a, float (&taps)[kTruePeakTaps])
{
  constexpr int n = kTruePeakTaps;
  // Position to interpolate, in samples back from the newest.
  const double c = kTruePeakLag - a / 4.0;
  // Band edge: 7/8 of Nyquist.
  const double w = 7.0 * 3.14159265358979323846 / 8.0;

  // Normal equations R h = r of the least-squares fit to an ideal delay of c
  // over the band [-w, w]; the small diagonal loading keeps R well conditioned.
  double m[n][n + 1];
  for (int i = 0; i < n; ++i)
  {
    for (int k = 0; k < n; ++k)
      m[i][k] = i == k ? w * (1.0 + 1e-9) : std::sin(w * (i - k)) / (i - k);
    m[i][n] = std::sin(w * (i - c)) / (i - c);
  }

  // Gaussian elimination with partial pivoting.
  for (int k = 0; k < n; ++k)
  {
    int pivot = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(m[i][k]) > std::fabs(m[pivot][k]))
        pivot = i;
    if (pivot != k)
      for (int j = 0; j <= n; ++j)
        std::swap(m[k][j], m[pivot][j]);
    for (int i = k + 1; i < n; ++i)
    {
      const double f = m[i][k] / m[k][k];
      for (int j = k; j <= n; ++j)
        m[i][j] -= f * m[k][j];
    }
  }

  double h[n];
  double sum = 0.0;
  for (int i = n - 1; i >= 0; --i)
  {
    double acc = m[i][n];
    for (int k = i + 1; k < n; ++k)
      acc -= m[i][k] * h[k];
    h[i] = acc / m[i][i];
    sum += h[i];
  }

  // h[i] weighs the sample i steps back; tap t weighs x[n - 31 + t].
  for (int i = 0; i < n; ++i)
    taps[n - 1 - i] = static_cast<float>(h[i] / sum);
  return sum;
}

void Limiter::DesignTruePeakFilters()
{
  for (int j = 0; j < kTruePeakFilters; ++j)
    DesignTruePeakFilter(j + 1, truePeakFilters[j]);
}

float TruePeakInterval(float& last, float c, const float (&y)[kTruePeakFilters], float e, float m)
{
  // d, c, the three interpolated points, e: d = the previous frame's three-quarter point.
  const float seq[6] = {last, c, y[0], y[1], y[2], e};
  last = y[2];
  for (int k = 1; k <= 4; ++k)
  {
    const float p = seq[k], l = seq[k - 1], r = seq[k + 1];
    const float ap = std::fabs(p);
    if (ap > m)
      m = ap;
    const bool extremum = (p > 0.f && p >= l && p >= r) || (p < 0.f && p <= l && p <= r);
    if (!extremum)
      continue;
    const float den = l - 2.f * p + r;
    if (den != 0.f)
    {
      // Vertex of the parabola through three equally spaced values.
      const float v = std::fabs(p - (l - r) * (l - r) / (8.f * den));
      if (v > m) // a NaN from overflowing values is ignored
        m = v;
    }
  }
  return m;
}

float Limiter::DetectTruePeak(const TruePeakHistory* histories, int channels, float* last) const
{
  float m = 0.f;
  const int chans = channels > 2 ? 2 : channels;
  for (int ch = 0; ch < chans; ++ch)
  {
    const float* w = histories[ch].Window();
    float y[kTruePeakFilters];
    for (int j = 0; j < kTruePeakFilters; ++j)
    {
      const float* f = truePeakFilters[j];
      float acc = 0.f;
      for (int t = 0; t < kTruePeakTaps; ++t)
        acc += f[t] * w[t];
      y[j] = acc;
    }
    // c = x[n-16], e = x[n-15].
    m = TruePeakInterval(last[ch], w[kTruePeakLag - 1], y, w[kTruePeakLag], m);
  }
  return m;
}
