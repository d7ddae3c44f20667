#pragma once
// Sample checks of the output guard, meter exchange between threads, buffer copies, flush-to-zero.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

// Largest single-precision value; beyond it a sample counts as bad.
constexpr double kMaxFloatMagnitude = 3.4028234663852886e38;
// Largest input the guard lets through: +200 dBFS, far above any real signal.
constexpr double kGuardInputLimit = 1e10;

// Raise an atomic maximum; values that are not finite are never published.
template <class T> inline void AtomicRaise(std::atomic<T>& a, T v)
{
  if (!std::isfinite(static_cast<double>(v)))
    return;
  T cur = a.load(std::memory_order_relaxed);
  while (v > cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed))
  {
  }
}

inline void AtomicAdd(std::atomic<double>& a, double v)
{
  if (!std::isfinite(v))
    return;
  double cur = a.load(std::memory_order_relaxed);
  while (!a.compare_exchange_weak(cur, cur + v, std::memory_order_relaxed))
  {
  }
}

// Narrows to float without leaving its range (beyond it the cast is undefined).
inline float ToFloatClamped(double v)
{
  if (!(v == v))
    return 0.f;
  if (v > kMaxFloatMagnitude)
    return 3.4028234663852886e38f;
  if (v < -kMaxFloatMagnitude)
    return -3.4028234663852886e38f;
  return static_cast<float>(v);
}

// Copies input channels to the outputs; missing outputs copy output 0 or are zeroed.
void CopyInputsToOutputs(double** inputs, int nInputs, double** outputs, int nOutputs, int nFrames);
// True when every |x[i]| is at most `limit` (>= 0; NaN never is). On the bit patterns:
// |x| with the sign bit cleared orders as an unsigned integer, NaN and infinity above
// every finite value, so limit - |x| wraps into the top bit exactly for a bad sample;
// without an early exit the loop runs in vector registers.
inline bool AllWithin(const double* x, int frames, double limit)
{
  uint64_t lim = 0;
  std::memcpy(&lim, &limit, sizeof lim);
  uint64_t acc = 0;
  for (int i = 0; i < frames; ++i)
  {
    uint64_t bits = 0;
    std::memcpy(&bits, x + i, sizeof bits);
    acc |= lim - (bits & 0x7fffffffffffffffull);
  }
  return (acc >> 63) == 0;
}
// True when every sample of `count` channels is finite and within float range.
bool AllSamplesFinite(const double* const* channels, int count, int frames);

// Sets flush-to-zero and denormals-are-zero for its scope, restoring the caller's word.
class ScopedFlushToZero
{
public:
  ScopedFlushToZero();
  ~ScopedFlushToZero();
  ScopedFlushToZero(const ScopedFlushToZero&) = delete;
  ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
  unsigned mSaved = 0;
};
