/*
 * Measures loudness and moves audio between WAV files and planar channel vectors by way of
 * libebur128 and libsndfile. Both libraries take interleaved frames, so every function here
 * converts between the two layouts through one temporary buffer. Measure and WriteFloatWav take
 * the frame count from the first channel, so the other channels must be at least as long.
 */
#include "tools/plughost/AudioFiles.h"

#include <sndfile.h>
#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace audiofiles {

Loudness Measure(const Channels& ch, double rate)
{
  Loudness out;
  const unsigned nch = static_cast<unsigned>(ch.size());
  if (nch == 0 || ch[0].empty())
    return out;
  // The true peak mode has to be asked for here, or the per-channel peak calls below would fail.
  ebur128_state* st = ebur128_init(nch, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (!st)
    return out;
  // Counts a mono signal as if it played from two speakers, which reads about 3 LU louder than one
  // channel alone.
  if (nch == 1)
    ebur128_set_channel(st, 0, EBUR128_DUAL_MONO);
  const size_t n = ch[0].size();
  std::vector<float> inter(n * nch);
  for (size_t i = 0; i < n; ++i)
    for (unsigned c = 0; c < nch; ++c)
      inter[i * nch + c] = ch[c][i];
  ebur128_add_frames_float(st, inter.data(), n);
  double l = 0;
  // Silence or very short input gives minus infinity, in which case lufs keeps its -1000 default.
  if (ebur128_loudness_global(st, &l) == EBUR128_SUCCESS && std::isfinite(l))
    out.lufs = l;
  double tp = 0;
  for (unsigned c = 0; c < nch; ++c)
  {
    double v = 0;
    if (ebur128_true_peak(st, c, &v) == EBUR128_SUCCESS)
      tp = std::max(tp, v);
  }
  // The largest channel peak is linear: 0.5 becomes about -6.02 dB, and zero has no logarithm.
  out.truePeakDb = tp > 0.0 ? 20.0 * std::log10(tp) : -1000.0;
  ebur128_destroy(&st);
  return out;
}

bool ReadWav(const std::string& path, Channels& ch, double& rate, std::string& error)
{
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f)
  {
    // No handle exists after a failed open, so the error text is asked for with a null one.
    error = "cannot read " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  std::vector<float> inter(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t got = sf_readf_float(f, inter.data(), info.frames);
  sf_close(f);
  rate = info.samplerate;
  // Sized by the frames really read, which may be fewer than the header promised.
  ch.assign(static_cast<size_t>(info.channels), std::vector<float>(static_cast<size_t>(got)));
  for (sf_count_t i = 0; i < got; ++i)
    for (int c = 0; c < info.channels; ++c)
      ch[static_cast<size_t>(c)][static_cast<size_t>(i)] = inter[static_cast<size_t>(i * info.channels + c)];
  return true;
}

bool WriteFloatWav(const std::string& path, const Channels& ch, double rate, std::string& error)
{
  const int channels = static_cast<int>(ch.size());
  const size_t frames = ch.empty() ? 0 : ch[0].size();
  SF_INFO oi{};
  oi.samplerate = static_cast<int>(std::lround(rate));
  oi.channels = channels;
  oi.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* of = sf_open(path.c_str(), SFM_WRITE, &oi);
  if (!of)
  {
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  std::vector<float> inter(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      inter[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = ch[static_cast<size_t>(c)][i];
  sf_writef_float(of, inter.data(), static_cast<sf_count_t>(frames));
  sf_close(of);
  return true;
}

} // namespace audiofiles
