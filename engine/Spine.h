#pragma once
// Building blocks of the block processing: fades, ramps, meter exchange, guard.
#include <atomic>
#include <cmath>
#include <cstdint>

struct Crossfade
{
  double step = 1.0 / 960.0;
  double position = 1.0;
  bool targetOn = true;
  bool wasActive = true;

  inline void Advance()
  {
    position = targetOn ? std::fmin(position + step, 1.0) : std::fmax(position - step, 0.0);
  }
  // Fully on: Advance keeps the position and Mix returns the processed signal.
  bool Settled() const { return targetOn && position >= 1.0; }
  // Mix of processed y and dry x at the current position.
  inline double Mix(double y, double x) const
  {
    if (position >= 1.0)
      return y;
    if (position <= 0.0)
      return x;
    return x + (y - x) * position;
  }
};

struct GainRamp
{
  double current = 1.0;
  double target = 1.0;
  double step = 0.0;
  int remaining = 0;
  int length = 960;

  inline void Advance()
  {
    if (remaining > 0)
    {
      --remaining;
      current = remaining == 0 ? target : current + step;
    }
  }
  // Starts a ramp from the present gain to g over n samples.
  inline void StartTo(double g, int n)
  {
    target = g;
    remaining = n;
    step = (g - current) / n;
  }
  inline void Snap(double g)
  {
    current = target = g;
    remaining = 0;
  }
};

// The chain's latency, which it reports and delays its dry path by: the limiter's
// look-ahead while True Peak or Hi-Quality is on, else none.
inline int ChainLatency(bool truePeak, bool hiQuality, int lookahead) { return truePeak || hiQuality ? lookahead : 0; }

struct OutputGuard
{
  bool enabled = true;
};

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

// A pause between two blocks: more than 200 ms beyond what the previous block's
// own length explains (a host with long blocks delivers them that far apart).
// Never while rendering offline, and never before a first block ended.
inline bool IsPause(int64_t lastEndNs, int64_t nowNs, bool offline, int64_t prevFrames, double sampleRate)
{
  if (lastEndNs == 0 || offline)
    return false;
  const int64_t gap = nowNs - lastEndNs;
  if (gap <= 200000000)
    return false;
  const double prevNs = sampleRate > 0.0 ? 1e9 * static_cast<double>(prevFrames) / sampleRate : 0.0;
  return static_cast<double>(gap) > 200000000.0 + prevNs;
}

// Copies input channels to the outputs; missing outputs copy output 0 or are zeroed.
void CopyInputsToOutputs(double** inputs, int nInputs, double** outputs, int nOutputs, int nFrames);
// True when every sample of `count` channels is finite and within float range.
bool AllSamplesFinite(double** channels, int count, int frames);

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
