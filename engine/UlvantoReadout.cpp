// Texts of the editor's readouts.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Ulvanto.h"

std::string FormatLoudness(double lufs)
{
  if (std::isnan(lufs) || lufs < -70.0)
    return "-inf"; // ASCII, unlike the minus of the numbers
  char buf[16];
  if (lufs < -0.05)
  {
    std::snprintf(buf, sizeof buf, "%.1f", -lufs);
    return std::string("\u2212") + buf;
  }
  std::snprintf(buf, sizeof buf, "%.1f", std::max(lufs, 0.0));
  return buf;
}
