// plughost render as a user runs it: the file's own rate is checked, and a render in
// which the host switches True Peak between blocks stays aligned to the latency the
// plug-in reports.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string TempPath(const std::string& name)
{
  return std::string(ULVANTO_BINARY_DIR) + "/plughost_test_" + std::to_string(getpid()) + "_" + name;
}

bool WriteWav(const std::string& path, const std::vector<float>& mono, int rate)
{
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f)
    return false;
  sf_writef_float(f, mono.data(), static_cast<sf_count_t>(mono.size()));
  sf_close(f);
  return true;
}

std::vector<float> ReadWav(const std::string& path)
{
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f)
    return {};
  std::vector<float> data(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, data.data(), info.frames);
  sf_close(f);
  return data;
}

int Plughost(const std::string& args)
{
  const std::string cmd =
    std::string(ULVANTO_BINARY_DIR) + "/tools/plughost render " + ULVANTO_BUNDLE_PATH + " " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

} // namespace

TEST(PlughostRender, RefusesFilesAtRatesItCannotRun)
{
  const std::string in = TempPath("rate.wav"), out = TempPath("rate-out.wav");
  for (const int rate : {1, 7999, 768001, 1850000000})
  {
    ASSERT_TRUE(WriteWav(in, std::vector<float>(64, 0.1f), rate)) << rate;
    EXPECT_NE(Plughost("--in " + in + " --out " + out), 0) << rate;
  }
  ASSERT_TRUE(WriteWav(in, std::vector<float>(64, 0.1f), 8000));
  EXPECT_EQ(Plughost("--in " + in + " --out " + out), 0);
  unlink(in.c_str());
  unlink(out.c_str());
}

TEST(PlughostRender, ImpulsesStayAlignedWhileTruePeakSwitchesBetweenBlocks)
{
  // An impulse every 100 ms through a transparent chain; True Peak goes on and off
  // between them (at block boundaries, 512 frames).
  const int rate = 48000, spacing = 4800, count = 10;
  std::vector<float> impulses(static_cast<size_t>(spacing * count), 0.f);
  for (int k = 0; k < count; ++k)
    impulses[static_cast<size_t>(k * spacing + 2400)] = 0.01f;
  const std::string in = TempPath("imp.wav"), out = TempPath("imp-out.wav");
  ASSERT_TRUE(WriteWav(in, impulses, rate));
  std::string args = "--in " + in + " --out " + out +
                     " --block 512 --set Amount=0 --set 'Limiter Ceiling=0' --set 'Limiter Threshold=0'";
  for (int k = 1; k < count; ++k)
    args += " --set-at " + std::to_string(k * spacing) + " 'Limiter True Peak=" + (k % 2 ? "on'" : "off'");
  ASSERT_EQ(Plughost(args), 0);
  const std::vector<float> rendered = ReadWav(out);
  ASSERT_EQ(rendered.size(), impulses.size());
  for (int k = 0; k < count; ++k)
  {
    SCOPED_TRACE(k);
    const size_t at = static_cast<size_t>(k * spacing + 2400);
    size_t peakAt = 0;
    for (size_t i = static_cast<size_t>(k * spacing); i < static_cast<size_t>((k + 1) * spacing); ++i)
      if (std::fabs(rendered[i]) > std::fabs(rendered[peakAt]))
        peakAt = i;
    EXPECT_EQ(peakAt, at);
    if (k > 0) // the first one comes while the glue stage still settles from its default
    {
      EXPECT_NEAR(rendered[at], 0.01f, 1e-5f);
    }
  }
  unlink(in.c_str());
  unlink(out.c_str());
}
