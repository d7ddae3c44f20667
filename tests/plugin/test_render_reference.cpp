// The whole chain through the bundle against renders recorded from an earlier
// build, so that moving code around cannot change what the plug-in outputs.
// Each render is kept as the mean square and the peak of 16 equal segments per
// channel; a change of behaviour moves them by far more than the tolerance, a
// change of rounding (vectorised loops) does not.
// ULVANTO_WRITE_RENDER_REFERENCE=1 rewrites the stored file from this build.
#include "support/BundleFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace testsupport;

namespace {

constexpr int kSegments = 16;
constexpr double kSeconds = 0.6;
const char* const kReferencePath = ULVANTO_SOURCE_DIR "/tests/plugin/data/render_reference.txt";

struct Setting
{
  const char* name;
  std::vector<std::pair<const char*, double>> values;
  bool toggleBypass = false; // Bypass on for the middle third of the file
};

const std::vector<Setting>& Settings()
{
  static const std::vector<Setting> s = {
    {"defaults", {}},
    {"hi-quality", {{"Limiter Hi-Quality", 1}}},
    {"true-peak", {{"Limiter True Peak", 1}}},
    {"amount-0", {{"Amount", 0}}},
    {"amount-200", {{"Amount", 200}}},
    {"level-match", {{"Level Match", 1}}},
    {"bypass-toggled", {}, true},
    {"busy",
     {{"Level Match", 1},
      {"Limiter True Peak", 1},
      {"Gain", 6},
      {"EQ Low", 5},
      {"EQ High", -4},
      {"Width Active", 0},
      {"Limiter Threshold", -6}}},
  };
  return s;
}

// Silence, inter-sample peaks, +12 dBFS, square, DC, impulses, full-scale and
// quiet noise, a sweep, one loud side: 12 segments.
Buffers Torture(double rate)
{
  const int n = static_cast<int>(rate * kSeconds);
  Buffers b = Zeros(2, n);
  uint64_t s = 12345;
  auto noise = [&s] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / 9007199254740992.0 * 2.0 - 1.0;
  };
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < n; ++i)
  {
    const double t = i / rate;
    const int seg = static_cast<int>(t / (kSeconds / 12));
    double l = 0.0, r = 0.0;
    switch (seg)
    {
    case 1:
      l = std::sin(pi / 2 * i + pi / 4), r = -l;
      break;
    case 2:
      l = 4.0 * std::sin(2 * pi * 55 * t), r = 4.0 * std::sin(2 * pi * 57 * t);
      break;
    case 3:
      l = (i / 40) % 2 ? 0.9 : -0.9, r = 0.5 * l;
      break;
    case 4:
      l = 0.5 + 0.1 * noise(), r = -0.5;
      break;
    case 5:
      l = i % 997 == 0 ? 1.0 : 0.0, r = i % 1499 == 0 ? -1.0 : 0.0;
      break;
    case 6:
      l = noise(), r = noise();
      break;
    case 7:
      l = 1e-30 * noise(), r = 1e-38;
      break;
    case 8:
      l = 0.8 * std::sin(2 * pi * 20 * std::exp(6.9 * t / kSeconds) * t), r = l;
      break;
    case 9:
      l = 0.3 * noise() + 0.6 * std::sin(2 * pi * 100 * t), r = l;
      break;
    case 10:
      l = 2.0 * noise();
      break;
    case 11:
      l = 0.05 * std::sin(2 * pi * 1000 * t), r = 0.05 * std::sin(2 * pi * 1000 * t + 1);
      break;
    default:
      break;
    }
    b[0][static_cast<size_t>(i)] = l;
    b[1][static_cast<size_t>(i)] = r;
  }
  return b;
}

Buffers Demo(double rate)
{
  const auto f = vsthost::MakeDemoSignal(rate, kSeconds, 2);
  Buffers b(f.size());
  for (size_t c = 0; c < f.size(); ++c)
    b[c].assign(f[c].begin(), f[c].end());
  return b;
}

// Frame where Bypass turns on (off at twice it): a multiple of every block size tested.
int ToggleFrame(int frames) { return frames / 3 / 4096 * 4096; }

Buffers Render(const Setting& setting, const Buffers& in, double rate, int block)
{
  auto p = NewPlugin();
  for (const auto& [title, value] : setting.values)
    SetPlain(*p, title, value);
  vsthost::ProcessConfig cfg;
  cfg.sampleRate = rate;
  cfg.maxBlock = block;
  cfg.float64 = true;
  EXPECT_TRUE(p->Setup(cfg));
  const int n = static_cast<int>(in[0].size());
  if (!setting.toggleBypass)
    return RunBlocks(*p, in, block);
  const int t = ToggleFrame(n);
  auto part = [&](int from, int to) {
    Buffers b(2);
    for (int c = 0; c < 2; ++c)
      b[static_cast<size_t>(c)].assign(in[static_cast<size_t>(c)].begin() + from,
                                       in[static_cast<size_t>(c)].begin() + to);
    return RunBlocks(*p, b, block);
  };
  Buffers out = part(0, t);
  SetPlain(*p, "Bypass", 1);
  Buffers mid = part(t, 2 * t);
  SetPlain(*p, "Bypass", 0);
  Buffers end = part(2 * t, n);
  for (int c = 0; c < 2; ++c)
  {
    auto& o = out[static_cast<size_t>(c)];
    o.insert(o.end(), mid[static_cast<size_t>(c)].begin(), mid[static_cast<size_t>(c)].end());
    o.insert(o.end(), end[static_cast<size_t>(c)].begin(), end[static_cast<size_t>(c)].end());
  }
  return out;
}

// Per channel and segment: mean square, peak.
std::vector<double> Digest(const Buffers& out)
{
  std::vector<double> d;
  const size_t n = out[0].size();
  for (const auto& ch : out)
    for (int s = 0; s < kSegments; ++s)
    {
      const size_t a = n * static_cast<size_t>(s) / kSegments, b = n * static_cast<size_t>(s + 1) / kSegments;
      double sum = 0.0, peak = 0.0;
      for (size_t i = a; i < b; ++i)
      {
        sum += ch[i] * ch[i];
        peak = std::max(peak, std::fabs(ch[i]));
      }
      d.push_back(sum / static_cast<double>(b - a));
      d.push_back(peak);
    }
  return d;
}

std::map<std::string, std::vector<double>> ReadReference()
{
  std::map<std::string, std::vector<double>> m;
  std::ifstream f(kReferencePath);
  std::string line;
  while (std::getline(f, line))
  {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    double v = 0.0;
    while (ls >> v)
      m[key].push_back(v);
  }
  return m;
}

struct Case
{
  const char* signal;
  double rate;
};

class RenderReference : public ::testing::TestWithParam<Case>
{
};

} // namespace

// Every setting at this rate, the stored digests within 1e-4 relative (0.0004 dB).
TEST_P(RenderReference, MatchesTheStoredRenders)
{
  const Case c = GetParam();
  const Buffers in = std::string(c.signal) == "demo" ? Demo(c.rate) : Torture(c.rate);
  const bool write = std::getenv("ULVANTO_WRITE_RENDER_REFERENCE") != nullptr;
  auto ref = ReadReference();
  std::ostringstream written;
  for (const Setting& s : Settings())
  {
    const std::string key = std::string(c.signal) + "/" + std::to_string(static_cast<int>(c.rate)) + "/" + s.name;
    const auto d = Digest(Render(s, in, c.rate, 256));
    if (write)
    {
      written << key;
      char num[32];
      for (double v : d)
      {
        std::snprintf(num, sizeof num, " %.9g", v);
        written << num;
      }
      written << "\n";
      continue;
    }
    ASSERT_EQ(ref[key].size(), d.size()) << key << " is not stored";
    for (size_t i = 0; i < d.size(); ++i)
      EXPECT_NEAR(d[i], ref[key][i], 1e-4 * std::fabs(ref[key][i]) + 1e-12)
        << key << " channel " << i / (2 * kSegments) << " segment " << i / 2 % kSegments
        << (i % 2 ? " peak" : " mean square");
  }
  if (write)
  {
    // Each case appends its own lines; the file is sorted into place afterwards.
    std::ofstream(kReferencePath, std::ios::app) << written.str();
  }
}

INSTANTIATE_TEST_SUITE_P(, RenderReference,
                         ::testing::Values(Case{"demo", 44100}, Case{"demo", 96000}, Case{"demo", 384000},
                                           Case{"torture", 44100}, Case{"torture", 96000}, Case{"torture", 384000}),
                         [](const auto& info) {
                           return std::string(info.param.signal) + "_" +
                                  std::to_string(static_cast<int>(info.param.rate));
                         });

// With settings that do not move, the block size the host picks is invisible in the output.
TEST(RenderBlocks, BlockSizeDoesNotShowInTheOutput)
{
  for (const double rate : {44100.0, 384000.0})
  {
    const Buffers in = Torture(rate);
    for (const Setting& s : Settings())
    {
      const Buffers ref = Render(s, in, rate, 256);
      for (const int block : {1, 4096})
      {
        const Buffers out = Render(s, in, rate, block);
        double worst = 0.0;
        for (size_t c = 0; c < 2; ++c)
          for (size_t i = 0; i < ref[c].size(); ++i)
            worst = std::max(worst, std::fabs(out[c][i] - ref[c][i]));
        EXPECT_LE(worst, 1e-9) << s.name << " at " << rate << " Hz, block " << block;
      }
    }
  }
}
