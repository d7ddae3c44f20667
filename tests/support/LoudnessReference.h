#pragma once
// Loudness of planar channels measured by libebur128, the independent BS.1770 meter
// the tests compare against: integrated, or short-term at the end.
#include <ebur128.h>

#include <vector>

namespace testsupport {

inline double ReferenceLufs(const std::vector<std::vector<double>>& s, double fs, bool shortTerm)
{
  const unsigned nch = static_cast<unsigned>(s.size());
  ebur128_state* st = ebur128_init(nch, static_cast<unsigned long>(fs), EBUR128_MODE_I | EBUR128_MODE_S);
  const size_t n = s[0].size();
  std::vector<double> inter(n * nch);
  for (size_t i = 0; i < n; ++i)
    for (unsigned c = 0; c < nch; ++c)
      inter[i * nch + c] = s[c][i];
  ebur128_add_frames_double(st, inter.data(), n);
  double v = 0;
  if (shortTerm)
    ebur128_loudness_shortterm(st, &v);
  else
    ebur128_loudness_global(st, &v);
  ebur128_destroy(&st);
  return v;
}

} // namespace testsupport
