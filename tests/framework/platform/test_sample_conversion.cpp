// The narrowing of the processor's doubles into a host's float buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/IPlugSampleConversion.h"

namespace {
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// In range, as the language's conversion to the bit (signed zeros, subnormals,
// halfway cases); beyond it, the largest float of that sign; NaN as NaN; every
// length, so that the vector part and the frames after it both see each value.
TEST(SampleConversion, NarrowsAsTheConversionAndSaturatesBeyondFloatRange)
{
  constexpr double kMax = std::numeric_limits<float>::max();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0,
                           -0.0,
                           0.5,
                           -0.999999999,
                           1.0 + std::ldexp(1.0, -24), // halfway: rounds to even
                           1e-40,                      // a float subnormal
                           -1e-300,                    // below the subnormals: -0
                           kMax,
                           -kMax,
                           std::nextafter(kMax, kInf),
                           3.4028235677973366e38, // rounds up to infinity unsaturated
                           -1e39,
                           1e300,
                           kInf,
                           -kInf,
                           std::numeric_limits<double>::quiet_NaN()};
  const int count = static_cast<int>(std::size(values));
  for (int n = 0; n <= count; ++n)
    for (int shift = 0; shift < count; ++shift)
    {
      std::vector<double> src(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        src[static_cast<size_t>(i)] = values[(i + shift) % count];
      std::vector<float> dst(static_cast<size_t>(n) + 1, 7.f);
      iplug::NarrowToFloat(src.data(), dst.data(), n);
      for (int i = 0; i < n; ++i)
      {
        const double v = src[static_cast<size_t>(i)];
        const float got = dst[static_cast<size_t>(i)];
        if (std::isnan(v))
          EXPECT_TRUE(std::isnan(got)) << "frame " << i << " of " << n;
        else if (std::fabs(v) > kMax)
          EXPECT_EQ(got, static_cast<float>(std::copysign(kMax, v))) << v;
        else
          EXPECT_TRUE(SameBits(got, static_cast<float>(v))) << v << " -> " << got;
      }
      EXPECT_EQ(dst[static_cast<size_t>(n)], 7.f) << "wrote past " << n;
    }
}
} // namespace
