/*
 * Reads and writes WAV files without a library, holding the whole file in one string, and reports
 * loudness as unmeasured. ReadWav walks the RIFF chunks to find the format and the sample data,
 * then decodes the interleaved samples into planar floats. WriteFloatWav builds header and samples
 * in memory and writes them in one go. The small helpers at the top fix the byte order as
 * little-endian, whatever the machine's own.
 */
#include "tools/plughost/AudioFiles.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

// No libsndfile or libebur128 for MinGW: plain RIFF WAV here, and no meter
// (the loudness fields come out as null).
namespace audiofiles {

namespace {

// The caller must make sure that four bytes exist from `at`. The casts to unsigned char stop a
// byte such as 0x80 from being sign-extended over the higher bits.
uint32_t U32(const std::string& b, size_t at)
{
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t U16(const std::string& b, size_t at)
{
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

void Put32(std::string& b, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void Put16(std::string& b, uint16_t v)
{
  b.push_back(static_cast<char>(v & 0xff));
  b.push_back(static_cast<char>(v >> 8));
}

} // namespace

Loudness Measure(const Channels&, double)
{
  const double none = std::numeric_limits<double>::quiet_NaN();
  return {none, none};
}

// PCM 16, 24 and 32 bit and 32-bit float, as far as the tool needs them.
bool ReadWav(const std::string& path, Channels& ch, double& rate, std::string& error)
{
  std::ifstream f(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Set in advance so that each early return carries it; success clears it at the end. A file that
  // cannot be opened reads as empty and fails the next test.
  error = "cannot read " + path + ": not a WAV file this build reads (PCM 16/24/32 bit or 32-bit float)";
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    return false;
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t sampleRate = 0;
  size_t data = 0, dataSize = 0;
  for (size_t at = 12; at + 8 <= b.size();)
  {
    const uint32_t size = U32(b, at + 4);
    const size_t body = at + 8;
    // The loop condition keeps body within the file, so this subtraction cannot wrap. A chunk that
    // claims more bytes than remain ends the walk.
    if (size > b.size() - body)
      break;
    if (b.compare(at, 4, "fmt ") == 0 && size >= 16)
    {
      format = U16(b, body);
      channels = U16(b, body + 2);
      sampleRate = U32(b, body + 4);
      bits = U16(b, body + 14);
      if (format == 0xFFFE && size >= 26)
        format = U16(b, body + 24); // WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
    }
    else if (b.compare(at, 4, "data") == 0)
    {
      data = body;
      dataSize = size;
    }
    // Chunks are padded to an even length: one of 5 bytes is followed by a pad byte, so the walk
    // moves on by 6.
    at = body + size + (size & 1);
  }
  const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
  const bool flt = format == 3 && bits == 32;
  // A chunk body starts at offset 20 or later, so data == 0 means that no data chunk was found.
  if (!(pcm || flt) || channels == 0 || sampleRate == 0 || data == 0)
    return false;
  // The division drops an incomplete last frame: 10 bytes of 16-bit stereo give 2 frames.
  const size_t bytes = bits / 8, frames = dataSize / (bytes * channels);
  ch.assign(channels, std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c)
    {
      const size_t at = data + (i * channels + c) * bytes;
      float v = 0;
      if (flt)
      {
        const uint32_t u = U32(b, at);
        std::memcpy(&v, &u, 4);
      }
      else
      {
        uint32_t u = 0;
        // Shifts the sample to the top of the word so that its sign bit lands in bit 31. For 16
        // bits the shifts are 16 and 24: 0x4000 becomes 0x40000000, which scales to 0.5.
        for (size_t k = 0; k < bytes; ++k)
          u |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * (k + 4 - bytes));
        v = static_cast<float>(static_cast<int32_t>(u) / 2147483648.0);
      }
      ch[c][i] = v;
    }
  rate = sampleRate;
  error.clear();
  return true;
}

bool WriteFloatWav(const std::string& path, const Channels& ch, double rate, std::string& error)
{
  const uint16_t channels = static_cast<uint16_t>(ch.size());
  const size_t frames = ch.empty() ? 0 : ch[0].size();
  const uint32_t sampleRate = static_cast<uint32_t>(std::lround(rate));
  const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 4);
  std::string b = "RIFF";
  // The size leaves out the first 8 bytes of the file: "WAVE" (4), the fmt chunk (8 + 18), the
  // fact chunk (8 + 4), the data header (8) and the samples. 100 stereo frames give 50 + 800 =
  // 850.
  Put32(b, 4 + 26 + 12 + 8 + dataBytes);
  b += "WAVEfmt ";
  Put32(b, 18);
  Put16(b, 3); // IEEE float
  Put16(b, channels);
  Put32(b, sampleRate);
  // Bytes per second, then bytes per frame: 384000 and 8 for stereo at 48000 Hz.
  Put32(b, sampleRate * channels * 4u);
  Put16(b, static_cast<uint16_t>(channels * 4));
  Put16(b, 32);
  // Length of the format extension, which is empty; these two bytes make the chunk 18 bytes rather
  // than 16.
  Put16(b, 0);
  b += "fact";
  Put32(b, 4);
  Put32(b, static_cast<uint32_t>(frames));
  b += "data";
  Put32(b, dataBytes);
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c)
    {
      uint32_t u = 0;
      std::memcpy(&u, &ch[c][i], 4);
      Put32(b, u);
    }
  std::ofstream f(path, std::ios::binary);
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
  // A failed open leaves the stream in a failed state, so this one test also covers a path that
  // cannot be opened.
  if (!f)
  {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

} // namespace audiofiles
