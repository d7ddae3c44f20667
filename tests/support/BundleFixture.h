/*
 * Lets a test play the host: it creates plug-in instances, changes their parameters and runs audio
 * through them. Instances come from one shared module, SetPlain queues a change for the processor,
 * and RunBlocks then drives Process block by block. Audio is held per channel, then per frame, as
 * double or float. The checks inside these helpers record a failure without ending the test, so
 * the calling code runs on.
 */
#pragma once
// Loads the built bundle once per test binary, as a host does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/VstHost.h"

namespace testsupport {

// The function's static owns the module: the first call loads it, and it stays loaded until the
// program ends.
inline vsthost::Module& SharedModule()
{
  static std::unique_ptr<vsthost::Module> module = [] {
    std::string err;
    auto m = vsthost::Module::Load(ULVANTO_BUNDLE_PATH, err);
    if (!m)
      ADD_FAILURE() << err;
    return m;
  }();
  return *module;
}

// A failed create is recorded with its message and gives the caller a null pointer.
inline std::unique_ptr<vsthost::Plugin> NewPlugin()
{
  std::string err;
  auto p = vsthost::Plugin::Create(SharedModule(), err);
  EXPECT_TRUE(p) << err;
  return p;
}

using Buffers = std::vector<std::vector<double>>;
using BuffersF = std::vector<std::vector<float>>;

inline Buffers Zeros(int channels, int frames)
{
  return Buffers(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames), 0.0));
}

// Processes `in` through the plug-in in blocks of `block` frames; returns the output.
template <class T = double>
std::vector<std::vector<T>> RunBlocks(vsthost::Plugin& p, const std::vector<std::vector<T>>& in, int block)
{
  using B = std::vector<std::vector<T>>;
  // The first channel sets the length for the rest, so there must be at least one channel and they
  // must be equally long.
  const int ch = static_cast<int>(in.size());
  const int n = static_cast<int>(in[0].size());
  B out(static_cast<size_t>(ch), std::vector<T>(static_cast<size_t>(n)));
  for (int pos = 0; pos < n; pos += block)
  {
    // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488. The block
    // size must be above zero or the loop would not advance.
    const int w = std::min(block, n - pos);
    // bo is copied while bi is still all zeros, so the output starts silent and not as a copy of
    // the input.
    B bi(static_cast<size_t>(ch), std::vector<T>(static_cast<size_t>(w))), bo = bi;
    for (int c = 0; c < ch; ++c)
      std::copy(in[static_cast<size_t>(c)].begin() + pos, in[static_cast<size_t>(c)].begin() + pos + w,
                bi[static_cast<size_t>(c)].begin());
    EXPECT_EQ(p.Process(bi, bo, w), Steinberg::kResultOk);
    for (int c = 0; c < ch; ++c)
      std::copy(bo[static_cast<size_t>(c)].begin(), bo[static_cast<size_t>(c)].end(),
                out[static_cast<size_t>(c)].begin() + pos);
  }
  return out;
}

inline BuffersF ToFloat(const Buffers& b)
{
  BuffersF f(b.size());
  for (size_t c = 0; c < b.size(); ++c)
    f[c].assign(b[c].begin(), b[c].end());
  return f;
}

// Deterministic noise-like test material.
inline Buffers Material(int channels, int frames, double amp = 0.3, unsigned seed = 1)
{
  Buffers b = Zeros(channels, frames);
  unsigned s = seed;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
    {
      // Unsigned overflow wraps, so a seed gives the same sequence each time. The state moves on
      // once per channel within a frame, so the channels get different noise.
      s = s * 1664525u + 1013904223u;
      // The shift leaves 24 bits, and dividing by 2^24 gives 0 up to just below 1, which is then
      // spread over -1 to 1. With the weights 0.6 and 0.4 the sum stays within amp.
      const double noise = (static_cast<double>(s >> 8) / 16777216.0) * 2.0 - 1.0;
      b[static_cast<size_t>(c)][static_cast<size_t>(i)] =
        amp * (0.6 * std::sin(2 * 3.14159265358979 * (220.0 + 110.0 * c) * i / 48000.0) + 0.4 * noise);
    }
  return b;
}

inline uint32_t Id(vsthost::Plugin& p, const char* title)
{
  // The 64-bit result leaves room for a negative value beside the 32-bit ids, and that is what the
  // check catches for an unknown title.
  const int64_t id = p.ParamIdByTitle(title);
  EXPECT_GE(id, 0) << title;
  return static_cast<uint32_t>(id);
}

// Sets a parameter as a host does: controller value and a change for the processor.
inline void SetPlain(vsthost::Plugin& p, const char* title, double plain)
{
  const uint32_t id = Id(p, title);
  const double n = p.PlainToNormalized(id, plain);
  p.Controller()->setParamNormalized(id, n);
  p.QueueParam(id, n);
}

} // namespace testsupport
