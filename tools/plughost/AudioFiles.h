#pragma once
// WAV files and the loudness measurement of the tool: AudioFiles_linux.cpp
// (libsndfile, libebur128) and AudioFiles_win.cpp (plain WAV, no meter).
#include <string>
#include <vector>

namespace audiofiles {

using Channels = std::vector<std::vector<float>>;

struct Loudness
{
  // Integrated loudness (LUFS) and true peak (dBTP); NaN where not measured.
  double lufs = -1000.0;
  double truePeakDb = -1000.0;
};

Loudness Measure(const Channels& ch, double rate);
// Reads every channel; error text on failure.
bool ReadWav(const std::string& path, Channels& ch, double& rate, std::string& error);
// Writes 32-bit float WAV.
bool WriteFloatWav(const std::string& path, const Channels& ch, double rate, std::string& error);

} // namespace audiofiles
