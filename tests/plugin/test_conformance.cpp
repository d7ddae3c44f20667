// Conformance: the built bundle driven only through its VST3 interfaces, the way
// strict validators and hosts drive it: rates, block sizes, layouts, formats,
// automation, state, bad input, silence, switches, latency and the lifecycle.
#include "support/BundleFixture.h"

#include "dsp/DspKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

using namespace testsupport;
using Steinberg::kResultOk;

namespace {

template <class T> using Chans = std::vector<std::vector<T>>;

constexpr uint32_t kHostBypass = 1000;
constexpr double kRates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
constexpr int kMaxBlock = 8192;

struct Mode
{
  const char* name;
  bool limiter, truePeak, hiQuality;
};
constexpr Mode kModes[] = {
  {"plain", true, false, false}, {"True Peak", true, true, false}, {"Hi-Quality", true, false, true}};

// The limiter's look-ahead: 1.5 ms, at least 40 and at most 960 samples.
int Lookahead(double rate) { return std::clamp(static_cast<int>(std::lround(0.0015 * rate)), 40, 960); }
int Latency(double rate, const Mode& m) { return m.truePeak || m.hiQuality ? Lookahead(rate) : 0; }

struct Setting
{
  const char* title;
  double plain;
};

// A plug-in set up as a host does; settings are made before processing starts.
std::unique_ptr<vsthost::Plugin> Make(double rate, int channels, bool f64, const std::vector<Setting>& settings = {},
                                      int maxBlock = kMaxBlock, bool offline = true)
{
  auto p = NewPlugin();
  if (!p)
    return p;
  for (auto& s : settings)
    SetPlain(*p, s.title, s.plain);
  vsthost::ProcessConfig cfg;
  cfg.sampleRate = rate;
  cfg.channels = channels;
  cfg.float64 = f64;
  cfg.maxBlock = maxBlock;
  cfg.offline = offline; // no pause detection from the wall clock
  EXPECT_TRUE(p->Setup(cfg));
  return p;
}

std::vector<Setting> ModeSettings(const Mode& m)
{
  return {{"Limiter Active", m.limiter ? 1.0 : 0.0},
          {"Limiter True Peak", m.truePeak ? 1.0 : 0.0},
          {"Limiter Hi-Quality", m.hiQuality ? 1.0 : 0.0}};
}

template <class T> bool IsDenormal(T x) { return x != T(0) && std::fabs(x) < std::numeric_limits<T>::min(); }

struct Scan
{
  bool finite = true;
  bool denormal = false;
  double peak = 0.0;
  bool allZero = true;
};

template <class T> Scan ScanOut(const Chans<T>& b, size_t from = 0)
{
  Scan s;
  for (auto& ch : b)
    for (size_t i = from; i < ch.size(); ++i)
    {
      const T x = ch[i];
      s.finite = s.finite && std::isfinite(x);
      s.denormal = s.denormal || IsDenormal(x);
      s.allZero = s.allZero && x == T(0);
      if (std::isfinite(x))
        s.peak = std::max(s.peak, static_cast<double>(std::fabs(x)));
    }
  return s;
}

template <class To, class From> Chans<To> Convert(const Chans<From>& b)
{
  Chans<To> out(b.size());
  for (size_t c = 0; c < b.size(); ++c)
    out[c].assign(b[c].begin(), b[c].end());
  return out;
}

// Runs `in` in blocks through the plug-in in the format it was set up for; the
// scan is made on the samples as the host received them.
Buffers RunAny(vsthost::Plugin& p, const Buffers& in, int block, Scan* scan = nullptr)
{
  if (p.Config().float64)
  {
    Buffers out = RunBlocks(p, in, block);
    if (scan)
      *scan = ScanOut(out);
    return out;
  }
  const BuffersF out = RunBlocks(p, ToFloat(in), block);
  if (scan)
    *scan = ScanOut(out);
  return Convert<double>(out);
}

Buffers Sine(int channels, int frames, double rate, double freq, double amp)
{
  Buffers b = Zeros(channels, frames);
  for (auto& ch : b)
    for (int i = 0; i < frames; ++i)
      ch[static_cast<size_t>(i)] = amp * std::sin(2 * 3.14159265358979323846 * freq * i / rate);
  return b;
}

// Index of the largest magnitude on channel 0.
int PeakIndex(const Buffers& b)
{
  const auto& ch = b[0];
  return static_cast<int>(
    std::max_element(ch.begin(), ch.end(), [](double a, double c) { return std::fabs(a) < std::fabs(c); }) -
    ch.begin());
}

double MaxDiff(const Buffers& a, const Buffers& b)
{
  double d = 0.0;
  for (size_t c = 0; c < a.size(); ++c)
    for (size_t i = 0; i < a[c].size(); ++i)
      d = std::max(d, std::fabs(a[c][i] - b[c][i]));
  return d;
}

double MaxStep(const Buffers& b, size_t from)
{
  double d = 0.0;
  for (auto& ch : b)
    for (size_t i = std::max<size_t>(from, 1); i < ch.size(); ++i)
      d = std::max(d, std::fabs(ch[i] - ch[i - 1]));
  return d;
}

// Sends an impulse of 0.01 and returns where its largest echo came out.
int MeasureDelay(vsthost::Plugin& p, double& value)
{
  RunAny(p, Zeros(p.Config().channels, 8192), 512); // settle fades and pass-throughs
  Buffers in = Zeros(p.Config().channels, 4096);
  for (auto& ch : in)
    ch[64] = 0.01;
  const Buffers out = RunAny(p, in, 512);
  const int k = PeakIndex(out);
  value = out[0][static_cast<size_t>(k)];
  return k - 64;
}

std::u16string Utf16(const std::string& s)
{
  std::u16string w;
  for (size_t i = 0; i < s.size();)
  {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : (c & 0x0F);
    for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    w.push_back(static_cast<char16_t>(cp));
    i += static_cast<size_t>(n);
  }
  return w;
}

bool ValueByString(vsthost::Plugin& p, uint32_t id, const std::string& text, double& normalized)
{
  Steinberg::Vst::String128 s{};
  const std::u16string w = Utf16(text);
  std::copy(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(w.size(), 127)), s);
  return p.Controller()->getParamValueByString(id, s, normalized) == kResultOk;
}

// Half a unit of the last digit a display text shows ("-3.2 dB": 0.05).
double DisplayResolution(const std::string& text)
{
  const size_t dot = text.find('.');
  if (dot == std::string::npos)
    return 0.5;
  size_t digits = 0;
  while (dot + 1 + digits < text.size() && std::isdigit(static_cast<unsigned char>(text[dot + 1 + digits])))
    ++digits;
  return 0.5 * std::pow(10.0, -static_cast<double>(digits));
}

// Parameter changes for a raw process call: one queue per parameter.
class Changes final : public Steinberg::Vst::IParameterChanges
{
  class Queue final : public Steinberg::Vst::IParamValueQueue
  {
  public:
    explicit Queue(Steinberg::Vst::ParamID id) : mId(id) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
      *obj = nullptr;
      return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(mPoints.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 i, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& v) override
    {
      if (i < 0 || i >= getPointCount())
        return Steinberg::kResultFalse;
      offset = mPoints[static_cast<size_t>(i)].first;
      v = mPoints[static_cast<size_t>(i)].second;
      return kResultOk;
    }
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, Steinberg::Vst::ParamValue v,
                                           Steinberg::int32& i) override
    {
      i = getPointCount();
      mPoints.emplace_back(offset, v);
      return kResultOk;
    }

  private:
    Steinberg::Vst::ParamID mId;
    std::vector<std::pair<Steinberg::int32, double>> mPoints;
  };

public:
  void Add(uint32_t id, double value, int32_t offset = 0)
  {
    Steinberg::int32 i = 0;
    addParameterData(id, i)->addPoint(offset, value, i);
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(mQueues.size()); }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 i) override
  {
    return i >= 0 && i < getParameterCount() ? &mQueues[static_cast<size_t>(i)] : nullptr;
  }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& i) override
  {
    for (size_t k = 0; k < mQueues.size(); ++k)
      if (mQueues[k].getParameterId() == id)
      {
        i = static_cast<Steinberg::int32>(k);
        return &mQueues[k];
      }
    mQueues.emplace_back(id);
    i = getParameterCount() - 1;
    return &mQueues.back();
  }

private:
  std::vector<Queue> mQueues;
};

// Planar host buffers of either sample size and the ProcessData that points at them.
struct RawBlock
{
  RawBlock(int channels, int frames, bool f64, double fill = 0.0)
      : in32(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), static_cast<float>(fill))),
        out32(in32), in64(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames), fill)),
        out64(in64)
  {
    for (int c = 0; c < channels; ++c)
    {
      pin32.push_back(in32[static_cast<size_t>(c)].data());
      pout32.push_back(out32[static_cast<size_t>(c)].data());
      pin64.push_back(in64[static_cast<size_t>(c)].data());
      pout64.push_back(out64[static_cast<size_t>(c)].data());
    }
    inBus.numChannels = outBus.numChannels = channels;
    if (f64)
    {
      inBus.channelBuffers64 = pin64.data();
      outBus.channelBuffers64 = pout64.data();
    }
    else
    {
      inBus.channelBuffers32 = pin32.data();
      outBus.channelBuffers32 = pout32.data();
    }
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = f64 ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
  }
  double Out(int c, int i) const
  {
    return data.symbolicSampleSize == Steinberg::Vst::kSample64 ? out64[static_cast<size_t>(c)][static_cast<size_t>(i)]
                                                                : out32[static_cast<size_t>(c)][static_cast<size_t>(i)];
  }
  Chans<float> in32, out32;
  Chans<double> in64, out64;
  std::vector<float*> pin32, pout32;
  std::vector<double*> pin64, pout64;
  Steinberg::Vst::AudioBusBuffers inBus{}, outBus{};
  Steinberg::Vst::ProcessData data{};
};

std::vector<uint8_t> Zeros8(size_t n) { return std::vector<uint8_t>(n, 0); }

// The state's tag with another digit: "ULV" and the digit, most significant first.
int32_t LaterTag(char digit) { return 'U' << 24 | 'L' << 16 | 'V' << 8 | digit; }

std::vector<uint8_t> WithInt(std::vector<uint8_t> s, size_t at, int32_t v)
{
  std::memcpy(s.data() + at, &v, 4);
  return s;
}

std::vector<uint8_t> WithDouble(std::vector<uint8_t> s, size_t at, double v)
{
  std::memcpy(s.data() + at, &v, 8);
  return s;
}

// A state without a preset name given one: its length at 20, its bytes after it.
std::vector<uint8_t> WithName(std::vector<uint8_t> s, const std::string& name)
{
  s = WithInt(std::move(s), 20, static_cast<int32_t>(name.size()));
  s.insert(s.begin() + 24, name.begin(), name.end());
  return s;
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& s, size_t n)
{
  return std::vector<uint8_t>(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

} // namespace

// Every rate, block size (1 to the maximum set up, and changing from call to call),
// layout, sample size and way of the limiter: the output does not depend on how the
// host cuts the stream, the two sample sizes agree, and the ceiling holds.
TEST(Conformance, EveryRateBlockSizeLayoutAndSampleSize)
{
  const int blocks[] = {1, 7, 64, 256, 257, 512, 1024, 4096, kMaxBlock};
  const int frames = 2 * kMaxBlock + 77;
  for (size_t r = 0; r < std::size(kRates); ++r)
    for (int channels : {1, 2})
      for (const Mode& mode : kModes)
      {
        const double rate = kRates[r];
        auto settings = ModeSettings(mode);
        settings.push_back({"Gain", 6.0});
        // Zero-latency way: clip 2 dB above the -2 dB ceiling; otherwise the ceiling.
        const double bound = (mode.truePeak || mode.hiQuality ? std::pow(10.0, -2.0 / 20.0) : 1.0) * 1.0001;
        const Buffers in = Material(channels, frames, 0.9, static_cast<unsigned>(11 + r));
        Buffers reference[2];
        for (bool f64 : {false, true})
        {
          for (int block : blocks)
          {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch, " << (f64 ? "float64" : "float32")
                                            << ", " << mode.name << ", block " << block);
            auto p = Make(rate, channels, f64, settings);
            ASSERT_TRUE(p);
            Scan s;
            const Buffers out = RunAny(*p, in, block, &s);
            ASSERT_TRUE(s.finite);
            EXPECT_FALSE(s.denormal);
            EXPECT_LE(s.peak, bound);
            EXPECT_GT(s.peak, 0.5);
            if (block == blocks[0])
              reference[f64] = out;
            else
              ASSERT_EQ(MaxDiff(out, reference[f64]), 0.0);
          }
          // One instance, each call a block of the next size in the list.
          SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch, " << (f64 ? "float64" : "float32")
                                          << ", " << mode.name << ", changing blocks");
          auto p = Make(rate, channels, f64, settings);
          ASSERT_TRUE(p);
          Buffers out = Zeros(channels, 0);
          for (int pos = 0, k = 0; pos < frames; ++k)
          {
            const int n = std::min(blocks[static_cast<size_t>(k) % std::size(blocks)], frames - pos);
            Buffers part = Zeros(channels, n);
            for (size_t c = 0; c < part.size(); ++c)
              std::copy_n(in[c].begin() + pos, n, part[c].begin());
            Scan s;
            part = RunAny(*p, part, n, &s);
            ASSERT_TRUE(s.finite) << "at " << pos;
            for (size_t c = 0; c < part.size(); ++c)
              out[c].insert(out[c].end(), part[c].begin(), part[c].end());
            pos += n;
          }
          ASSERT_EQ(MaxDiff(out, reference[f64]), 0.0);
        }
        EXPECT_LT(MaxDiff(reference[0], reference[1]), 1e-4) << rate << " Hz, " << channels << " ch, " << mode.name;
      }
}

// Host automation: several points per parameter at seeded random offsets inside
// blocks of random length. The processor takes each queue's last value, the output
// stays finite, and the same seed gives the same output.
TEST(Conformance, AutomationAtRandomSampleOffsets)
{
  for (bool f64 : {false, true})
  {
    Buffers outs[2];
    for (int run = 0; run < 2; ++run)
    {
      auto p = Make(48000, 2, f64, {}, 1024);
      ASSERT_TRUE(p);
      p->syncControllerAfterProcess = false; // read back what the processor received
      const auto params = p->Params();
      std::mt19937 rng(4711);
      const Buffers material = Material(2, 300 * 1024, 0.5, 9);
      Buffers& all = outs[run];
      all = Zeros(2, 0);
      for (int pos = 0, b = 0; b < 300; ++b)
      {
        const int n = std::uniform_int_distribution<int>(1, 1024)(rng);
        std::vector<std::pair<uint32_t, double>> last;
        std::vector<size_t> order(params.size());
        for (size_t i = 0; i < order.size(); ++i)
          order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        for (int k = std::uniform_int_distribution<int>(0, 4)(rng); k > 0; --k)
        {
          const auto& info = params[order[static_cast<size_t>(k - 1)]];
          std::vector<int> offsets(static_cast<size_t>(std::uniform_int_distribution<int>(1, 3)(rng)));
          for (auto& o : offsets)
            o = std::uniform_int_distribution<int>(0, n - 1)(rng);
          std::sort(offsets.begin(), offsets.end());
          double v = 0;
          for (int o : offsets)
          {
            v = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            p->QueueParam(info.id, v, o);
          }
          last.emplace_back(info.id, v);
        }
        Buffers in = Zeros(2, n);
        for (int c = 0; c < 2; ++c)
          std::copy_n(material[static_cast<size_t>(c)].begin() + pos, n, in[static_cast<size_t>(c)].begin());
        pos += n;
        Scan s;
        const Buffers out = RunAny(*p, in, n, &s);
        ASSERT_TRUE(s.finite) << "block " << b;
        EXPECT_FALSE(s.denormal) << "block " << b;
        for (int c = 0; c < 2; ++c)
          all[static_cast<size_t>(c)].insert(all[static_cast<size_t>(c)].end(), out[static_cast<size_t>(c)].begin(),
                                             out[static_cast<size_t>(c)].end());
        for (auto& [id, v] : last)
          ASSERT_NEAR(p->Controller()->getParamNormalized(id), p->PlainToNormalized(id, p->NormalizedToPlain(id, v)),
                      1e-9)
            << "parameter " << id << ", block " << b;
      }
    }
    EXPECT_EQ(outs[0], outs[1]) << (f64 ? "float64" : "float32");
  }
}

// Each parameter at both ends and at five seeded random values: its text reads
// back as the same value (to the text's precision) and the same text, and the
// processor runs cleanly with it.
TEST(Conformance, EveryParameterAtItsExtremesAndRandomValues)
{
  std::mt19937 rng(77);
  auto probe = NewPlugin();
  ASSERT_TRUE(probe);
  for (const auto& info : probe->Params())
  {
    SCOPED_TRACE(info.title);
    auto p = Make(48000, 2, info.id % 2 == 0, {}, 512);
    ASSERT_TRUE(p);
    std::vector<double> values = {0.0, 1.0};
    for (int k = 0; k < 5; ++k)
      values.push_back(std::uniform_real_distribution<double>(0.0, 1.0)(rng));
    for (double v : values)
    {
      const std::string text = p->ParamDisplay(info.id, v);
      ASSERT_FALSE(text.empty()) << v;
      double back = -1.0;
      ASSERT_TRUE(ValueByString(*p, info.id, text, back)) << text;
      EXPECT_EQ(p->ParamDisplay(info.id, back), text);
      const double tol = info.stepCount > 0 ? 1e-9 : DisplayResolution(text) + 1e-9;
      EXPECT_NEAR(p->NormalizedToPlain(info.id, back), p->NormalizedToPlain(info.id, v), tol) << text;

      p->QueueParam(info.id, v, std::uniform_int_distribution<int>(0, 511)(rng));
      Scan s;
      RunAny(*p, Material(2, 512, 0.5), 512, &s);
      EXPECT_TRUE(s.finite) << v;
      EXPECT_FALSE(s.denormal) << v;
    }
  }
}

// getState, setState, getState is byte-identical, and an instance restored from
// the state sounds exactly like the one that wrote it, also after the writer
// reloads its own state in the middle of the stream: for states a host made by
// setting parameters, a stored state with every header field set, and random values.
TEST(Conformance, StateRoundTripIsExactAndSoundsTheSame)
{
  std::mt19937 rng(2024);
  struct Case
  {
    std::string what;
    std::function<void(vsthost::Plugin&)> write; // makes the writer's state
    std::vector<uint8_t> stored;                 // if not empty: the state it must write back
    size_t size;                                 // 0: any
    bool f64;
    unsigned seed;
  };
  std::vector<Case> cases;
  cases.push_back({"Gain, EQ High and True Peak set",
                   [](vsthost::Plugin& p) {
                     SetPlain(p, "Gain", 3.5);
                     SetPlain(p, "EQ High", -2.25);
                     SetPlain(p, "Limiter True Peak", 1);
                   },
                   {},
                   148 + 4, // the chunk, then the bypass flag once more
                   false,
                   1});
  {
    // Accent, editor size, name, the modified flag, EQ Low at its maximum, Level Match on.
    auto fresh = NewPlugin();
    ASSERT_TRUE(fresh);
    auto bytes = fresh->GetState();
    bytes = WithInt(WithInt(WithInt(WithInt(bytes, 8, 2), 12, 1320), 16, 573), 24, 1);
    bytes = WithDouble(WithDouble(WithDouble(bytes, 32 + 8 * 1, -3.5), 32 + 8 * 10, 9.769028), 32 + 8 * 13, 1.0);
    cases.push_back({"a stored state with every header field set", [](vsthost::Plugin&) {}, WithName(bytes, "Glue"),
                     148 + 4 + 4, true, 2});
  }
  for (int round = 0; round < 4; ++round)
    cases.push_back({"random values, round " + std::to_string(round),
                     [&rng, round](vsthost::Plugin& p) {
                       for (const auto& info : p.Params())
                       {
                         double v = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
                         if (info.title == "Bypass" && round < 2)
                           v = 0.0; // the first rounds process
                         p.Controller()->setParamNormalized(info.id, v);
                       }
                     },
                     {},
                     0,
                     round % 2 == 1,
                     static_cast<unsigned>(round + 3)});

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto a = NewPlugin(), b = NewPlugin();
    ASSERT_TRUE(a && b);
    c.write(*a);
    if (!c.stored.empty())
    {
      ASSERT_EQ(a->SetState(c.stored), kResultOk);
    }
    const auto state = a->GetState();
    ASSERT_FALSE(state.empty());
    if (!c.stored.empty())
    {
      EXPECT_EQ(state, c.stored);
    }
    if (c.size)
    {
      EXPECT_EQ(state.size(), c.size);
    }
    ASSERT_EQ(b->SetState(state), kResultOk);
    EXPECT_EQ(b->GetState(), state);
    ASSERT_EQ(a->SetState(state), kResultOk);
    EXPECT_EQ(a->GetState(), state);
    for (const auto& info : a->Params())
      EXPECT_EQ(b->Controller()->getParamNormalized(info.id), a->Controller()->getParamNormalized(info.id))
        << info.title;

    vsthost::ProcessConfig cfg;
    cfg.sampleRate = 44100;
    cfg.float64 = c.f64;
    cfg.offline = true;
    ASSERT_TRUE(a->Setup(cfg) && b->Setup(cfg));
    const Buffers in = Material(2, 3 * 44100, 0.7, c.seed);
    const Buffers x1(in.begin(), in.end());
    Buffers first[2] = {RunAny(*a, x1, 333), RunAny(*b, x1, 333)};
    EXPECT_EQ(first[0], first[1]);
    ASSERT_EQ(a->SetState(a->GetState()), kResultOk);
    Buffers second[2] = {RunAny(*a, x1, 441), RunAny(*b, x1, 441)};
    EXPECT_EQ(second[0], second[1]);
    EXPECT_EQ(a->GetState(), state);
  }
}

// Cut, oversized, mutated and random states: refused without any change, or,
// where the bytes still read as a state, taken with every value in range.
TEST(Conformance, DamagedStatesFailCleanly)
{
  auto writer = NewPlugin();
  ASSERT_TRUE(writer);
  SetPlain(*writer, "Gain", -7.5);
  SetPlain(*writer, "Limiter True Peak", 1);
  SetPlain(*writer, "EQ Mid", 2.5);
  const auto good = writer->GetState();
  ASSERT_EQ(good.size(), 152u);
  // The same with a preset name, accent 1 and the modified flag: the fields after the
  // name sit 4 bytes later.
  const auto named = WithName(WithInt(WithInt(good, 8, 1), 24, 1), "Name");

  // A named victim: a refused state must not touch the name either.
  auto victim = Make(48000, 2, true, {{"Amount", 42.0}, {"EQ Low", -3.0}}, 512);
  ASSERT_TRUE(victim);
  ASSERT_EQ(victim->SetState(WithName(victim->GetState(), "Before")), kResultOk);
  const auto before = victim->GetState();
  const auto params = victim->Params();

  // The states refused whole: each leaves the victim's state as it was, byte for byte.
  struct Refused
  {
    std::string what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Refused> refused;
  for (const auto* base : {&good, &named})
  {
    const size_t nameLength = base == &named ? 4 : 0, chunkEnd = base->size() - 4;
    const std::string which = base == &named ? "named state" : "state";
    for (size_t n = 0; n < chunkEnd; ++n)
      refused.push_back({which + " cut", Cut(*base, n)});
    for (int32_t length : {0x7FFFFFFF, 0x7FFFFFF0, 1000})
      refused.push_back({which + ", name length beyond the chunk", WithInt(*base, 20, length)});
    const size_t count = 28 + nameLength;
    for (int32_t n : {0x7FFFFFFF, 0x40000000, static_cast<int32_t>(0x8000000Eu)})
      refused.push_back({which + ", huge or negative parameter count", WithInt(*base, count, n)});
  }
  auto huge = good;
  huge.resize(2u << 20, 0);
  refused.push_back({"2 MiB stream", huge});
  refused.push_back({"three stray bytes", {1, 2, 3}});
  // A later format of ours is not guessed at, whatever follows its tag.
  for (char digit : {'2', '9', '0'})
  {
    refused.push_back({"a later format", WithInt(good, 0, LaterTag(digit))});
    refused.push_back({"a later format", WithInt(Zeros8(148), 0, LaterTag(digit))});
  }
  // Bytes without our tag are bare values only when each is a number inside its
  // parameter's range: another plug-in's state, or values beyond a range, are refused.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PluginState plugin=\"Other\" version=\"3\">"
                    "<Param id=\"drive\" value=\"0.75\"/><Param id=\"mix\" value=\"1\"/>";
  xml.resize(211 - 15, ' ');
  xml += "</PluginState>\n";
  ASSERT_EQ(xml.size(), 211u);
  refused.push_back({"another plug-in's XML", std::vector<uint8_t>(xml.begin(), xml.end())});
  // What the framework's bare writer gives for the writer's values: the tagged
  // state's values, then the host-bypass flag.
  const std::vector<uint8_t> bare(good.begin() + 32, good.begin() + 148);
  struct Bad
  {
    int param;
    double value;
  };
  const Bad bads[] = {{1, 24.05}, {1, -24.5},        {2, 200.5},    {2, -0.1},      {0, 2.0},  {6, 1e-300},
                      {12, 9.0},  {5, std::nan("")}, {3, HUGE_VAL}, {4, -HUGE_VAL}, {13, -1.0}};
  for (const Bad& b : bads)
    refused.push_back({"a bare value outside its range", WithDouble(bare, 8 * static_cast<size_t>(b.param), b.value)});

  for (const Refused& r : refused)
  {
    EXPECT_NE(victim->SetState(r.bytes), kResultOk) << r.what << ", " << r.bytes.size() << " bytes";
    EXPECT_EQ(victim->GetState(), before) << r.what << ", " << r.bytes.size() << " bytes";
  }

  // Whatever happens, nothing is out of range, the state reads back and audio runs.
  auto clean = [&](const std::vector<uint8_t>& bytes, const char* what) {
    SCOPED_TRACE(testing::Message() << what << ", " << bytes.size() << " bytes");
    if (victim->SetState(bytes) != kResultOk)
    {
      EXPECT_EQ(victim->GetState(), before);
      return;
    }
    for (const auto& info : params)
    {
      const double n = victim->Controller()->getParamNormalized(info.id);
      EXPECT_TRUE(n >= 0.0 && n <= 1.0) << info.title << " " << n;
    }
    const auto taken = victim->GetState();
    EXPECT_EQ(victim->SetState(taken), kResultOk);
    EXPECT_EQ(victim->GetState(), taken);
    Scan s;
    RunAny(*victim, Material(2, 512, 0.5), 512, &s);
    EXPECT_TRUE(s.finite);
    EXPECT_FALSE(s.denormal);
    ASSERT_EQ(victim->SetState(before), kResultOk);
  };

  // The project copy of the bypass flag after the chunk is not needed.
  for (const auto* base : {&good, &named})
    for (size_t n = base->size() - 4; n < base->size(); ++n)
    {
      ASSERT_EQ(victim->SetState(Cut(*base, n)), kResultOk) << n;
      EXPECT_EQ(victim->GetState(), *base) << n;
      ASSERT_EQ(victim->SetState(before), kResultOk);
    }
  // A genuine bare state loads, and reads back as the writer's values under the
  // victim's own name.
  ASSERT_EQ(victim->SetState(bare), kResultOk);
  EXPECT_EQ(victim->GetState(), WithName(good, "Before"));
  ASSERT_EQ(victim->SetState(before), kResultOk);
  // Zero bytes are inside every range (Bypass off, Amount 0 %, the limiter off,
  // threshold and ceiling at 0 dB): a bare state that loads.
  ASSERT_EQ(victim->SetState(Zeros8(116)), kResultOk);
  for (const auto& info : params)
    EXPECT_EQ(victim->Controller()->normalizedParamToPlain(info.id, victim->Controller()->getParamNormalized(info.id)),
              0.0)
      << info.title;
  ASSERT_EQ(victim->SetState(before), kResultOk);

  std::mt19937 rng(31337);
  auto trailing = good;
  for (int i = 0; i < 100; ++i)
    trailing.push_back(static_cast<uint8_t>(rng()));
  clean(trailing, "trailing bytes");
  for (int i = 0; i < 400; ++i)
  {
    std::vector<uint8_t> bytes;
    if (i % 2 == 0) // a good state with a few bytes changed
    {
      bytes = good;
      for (int k = std::uniform_int_distribution<int>(1, 8)(rng); k > 0; --k)
        bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng)] = static_cast<uint8_t>(rng());
    }
    else
    {
      bytes.resize(std::uniform_int_distribution<size_t>(0, 600)(rng));
      for (auto& x : bytes)
        x = static_cast<uint8_t>(rng());
      if (i % 4 == 1 && bytes.size() >= 8) // behind the tag
        std::copy(good.begin(), good.begin() + 8, bytes.begin());
    }
    clean(bytes, i % 2 == 0 ? "mutated" : "random");
  }
}

// A state written by a later version of the chunk loads its values; an accent index
// beyond the last colour reads as the first and is written back so.
TEST(Conformance, LaterStateVersionsLoadAndUnknownAccentsAreNotKept)
{
  auto writer = NewPlugin();
  ASSERT_TRUE(writer);
  SetPlain(*writer, "Gain", -7.5);
  SetPlain(*writer, "EQ Mid", 2.5);
  const auto good = writer->GetState();
  struct
  {
    int32_t version, accent, accentBack;
  } cases[] = {{2, 3, 3}, {7, 5, 5}, {1, 6, 0}, {2, 6, 0}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", accent " << c.accent);
    auto reader = NewPlugin();
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->SetState(WithInt(WithInt(good, 4, c.version), 8, c.accent)), kResultOk);
    for (const auto& info : reader->Params())
      EXPECT_EQ(reader->Controller()->getParamNormalized(info.id), writer->Controller()->getParamNormalized(info.id))
        << info.title;
    EXPECT_EQ(reader->GetState(), WithInt(good, 8, c.accentBack));
  }
}

// With the guard on, a block holding NaN, an infinity or 1e30 comes out silent on
// every channel, never non-finite or denormal, and the next clean block is
// processed again.
TEST(Conformance, NonFiniteAndHugeInputsGiveSilenceAndProcessingResumes)
{
  unsetenv("ORVESSA_OUTPUT_GUARD");
  const double bads[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e30};
  std::mt19937 rng(99);
  for (const Mode& mode : kModes)
    for (bool f64 : {false, true})
      for (int channels : {1, 2})
      {
        SCOPED_TRACE(testing::Message() << mode.name << ", " << (f64 ? "float64" : "float32") << ", " << channels
                                        << " ch");
        auto p = Make(48000, channels, f64, ModeSettings(mode), 1024);
        ASSERT_TRUE(p);
        RunAny(*p, Material(channels, 2048, 0.5), 512);
        for (double bad : bads)
          for (bool whole : {false, true})
          {
            SCOPED_TRACE(testing::Message() << bad << (whole ? " everywhere" : " once"));
            Buffers in = Material(channels, 512, 0.5, rng());
            if (whole)
              for (auto& ch : in)
                std::fill(ch.begin(), ch.end(), bad);
            else
              in[rng() % static_cast<unsigned>(channels)][rng() % 512] = bad;
            Scan s;
            RunAny(*p, in, 512, &s);
            EXPECT_TRUE(s.allZero);
            EXPECT_TRUE(s.finite);
            const Buffers next = RunAny(*p, Material(channels, 4096, 0.5, rng()), 512, &s);
            EXPECT_TRUE(s.finite);
            EXPECT_FALSE(s.denormal);
            EXPECT_GT(ScanOut(next, 2048).peak, 0.05);
          }
      }
}

// One hostile sample in one channel, in every kernel this processor runs and at
// rates from 1 Hz to 768 kHz: the block comes out silent and the next ones are
// processed again. Under the sanitizers no arithmetic on the way may be undefined
// (an infinity once reached the vector exponential's conversion to integers).
TEST(Conformance, HostileSamplesInEveryKernelAndRate)
{
  unsetenv("ORVESSA_OUTPUT_GUARD");
  const double bads[] = {
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan(""), 1e154, 1e300,
    std::numeric_limits<float>::max()};
  const double rates[] = {1.0, 8000.0, 44100.0, 192000.0, 768000.0};
  std::mt19937 rng(27);
  for (int k = 0; k < kNumDspKernels; ++k)
  {
    const auto kernel = static_cast<DspKernel>(k);
    if (!DspKernelAvailable(kernel))
      continue;
    for (size_t r = 0; r < std::size(rates); ++r)
      for (bool f64 : {false, true})
        for (int channels : {1, 2})
        {
          const Mode& mode = kModes[(r + static_cast<size_t>(channels)) % std::size(kModes)];
          SCOPED_TRACE(testing::Message() << DspKernelName(kernel) << ", " << rates[r] << " Hz, " << mode.name << ", "
                                          << (f64 ? "float64" : "float32") << ", " << channels << " ch");
          setenv("ORVESSA_DSP_KERNEL", DspKernelName(kernel), 1);
          auto p = Make(rates[r], channels, f64, ModeSettings(mode), 512);
          unsetenv("ORVESSA_DSP_KERNEL");
          ASSERT_TRUE(p);
          RunAny(*p, Material(channels, 1024, 0.5), 512);
          for (double bad : bads)
          {
            SCOPED_TRACE(testing::Message() << bad);
            Buffers in = Material(channels, 512, 0.5, rng());
            in.back()[rng() % 512] = bad;
            Scan s;
            RunAny(*p, in, 512, &s);
            EXPECT_TRUE(s.allZero);
            EXPECT_TRUE(s.finite);
            const Buffers next = RunAny(*p, Material(channels, 2048, 0.5, rng()), 512, &s);
            EXPECT_TRUE(s.finite);
            EXPECT_FALSE(s.denormal);
            EXPECT_GT(ScanOut(next, 1024).peak, 0.05);
          }
        }
  }
}

// Silence in gives exact silence out in every way of the limiter, from the start
// and after music: no denormals, no offset, nothing that builds up.
TEST(Conformance, SilenceInGivesSilenceOut)
{
  const Mode modes[] = {{"limiter off", false, false, false}, kModes[0], kModes[1], kModes[2]};
  for (const Mode& mode : modes)
    for (double rate : {44100.0, 192000.0})
      for (bool f64 : {false, true})
      {
        SCOPED_TRACE(testing::Message() << mode.name << ", " << rate << " Hz, " << (f64 ? "float64" : "float32"));
        auto p = Make(rate, 2, f64, ModeSettings(mode), 1024);
        ASSERT_TRUE(p);
        const int second = static_cast<int>(rate);
        Scan s;
        RunAny(*p, Zeros(2, second / 4), 1024, &s);
        EXPECT_TRUE(s.allZero);
        RunAny(*p, Material(2, second / 4, 0.9), 1024, &s);
        ASSERT_TRUE(s.finite);
        const Buffers tail = RunAny(*p, Zeros(2, second), 1024, &s);
        EXPECT_FALSE(s.denormal);
        EXPECT_TRUE(ScanOut(tail, static_cast<size_t>(second / 2)).allZero) << "the tail after half a second";
      }
}

// The plug-in's Bypass and the limiter switch flipped at every block boundary fade
// instead of jumping, and the latency the host sees stays as it was.
TEST(Conformance, SwitchesToggledEveryBlockDoNotClickOrMoveTheLatency)
{
  // A hot 110 Hz sine moves by at most 0.03 a sample at 44.1 kHz, unlimited after
  // the gain; a click is a jump far beyond that.
  constexpr double kMaxStep = 0.06;
  const double rate = 44100.0;
  for (const char* title : {"Bypass", "Limiter Active"})
    for (const Mode& mode : kModes)
      for (int block : {64, 256, 1024, 4096})
      {
        SCOPED_TRACE(testing::Message() << title << ", " << mode.name << ", block " << block);
        auto settings = ModeSettings(mode);
        settings.push_back({"Gain", 6.0});
        auto p = Make(rate, 2, block % 128 == 0, settings, 4096);
        ASSERT_TRUE(p);
        const uint32_t id = Id(*p, title);
        p->PumpTimers(20);
        const int latency = p->LatencySamples();
        ASSERT_EQ(latency, Latency(rate, mode));
        const size_t restarts = p->Log().restarts.size();
        const Buffers in = Sine(2, 2 * 44100, rate, 110.0, 0.9);
        Buffers out = Zeros(2, 0);
        bool on = std::string(title) == "Limiter Active";
        for (int pos = 0; pos + block <= static_cast<int>(in[0].size()); pos += block)
        {
          if (pos >= 8192)
          {
            on = !on;
            p->Controller()->setParamNormalized(id, on ? 1.0 : 0.0);
            p->QueueParam(id, on ? 1.0 : 0.0, std::min(block - 1, 17));
          }
          Buffers bi = Zeros(2, block);
          for (int c = 0; c < 2; ++c)
            std::copy_n(in[static_cast<size_t>(c)].begin() + pos, block, bi[static_cast<size_t>(c)].begin());
          const Buffers bo = RunAny(*p, bi, block);
          for (int c = 0; c < 2; ++c)
            out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), bo[static_cast<size_t>(c)].begin(),
                                               bo[static_cast<size_t>(c)].end());
          p->PumpTimers(20);
          ASSERT_EQ(p->LatencySamples(), latency);
        }
        EXPECT_LT(MaxStep(out, 4096), kMaxStep);
        EXPECT_EQ(p->Log().restarts.size(), restarts);
      }
}

// The host's own bypass parameter flipped at every block boundary must not jump
// either: the host expects the plug-in to switch without artefacts.
TEST(Conformance, HostBypassToggledEveryBlockDoesNotClick)
{
  constexpr double kMaxStep = 0.06;
  for (const Mode& mode : kModes)
    for (int block : {64, 1024})
    {
      SCOPED_TRACE(testing::Message() << mode.name << ", block " << block);
      auto settings = ModeSettings(mode);
      settings.push_back({"Gain", 6.0});
      auto p = Make(44100, 2, true, settings, 4096);
      ASSERT_TRUE(p);
      const Buffers in = Sine(2, 44100, 44100, 110.0, 0.9);
      Buffers out = Zeros(2, 0);
      bool on = false;
      for (int pos = 0; pos + block <= static_cast<int>(in[0].size()); pos += block)
      {
        if (pos >= 8192)
        {
          on = !on;
          p->QueueParam(kHostBypass, on ? 1.0 : 0.0);
        }
        Buffers bi = Zeros(2, block);
        for (int c = 0; c < 2; ++c)
          std::copy_n(in[static_cast<size_t>(c)].begin() + pos, block, bi[static_cast<size_t>(c)].begin());
        const Buffers bo = RunAny(*p, bi, block);
        for (int c = 0; c < 2; ++c)
          out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), bo[static_cast<size_t>(c)].begin(),
                                             bo[static_cast<size_t>(c)].end());
        p->PumpTimers(20);
      }
      EXPECT_LT(MaxStep(out, 4096), kMaxStep);
    }
}

// The latency reported equals the delay an impulse measures through a transparent
// chain (no glue, flat EQ, ceiling and threshold at 0 dB), at every rate, in every
// way of the limiter, through the plug-in's and the host's bypass, and again after
// each change was reported with restartComponent and the host restarted.
TEST(Conformance, ReportedLatencyEqualsTheMeasuredDelay)
{
  struct Step
  {
    const char* title; // null: the host's bypass
    double value;
    bool truePeak, hiQuality;
  };
  const Step steps[] = {
    {"Limiter True Peak", 1, true, false},
    {"Limiter Hi-Quality", 1, true, true},
    {"Limiter True Peak", 0, false, true},
    {"Bypass", 1, false, true},
    {"Bypass", 0, false, true},
    {nullptr, 1, false, true},
    {nullptr, 0, false, true},
    {"Limiter Active", 0, false, true},
    {"Limiter Hi-Quality", 0, false, false},
    {"Limiter Active", 1, false, false},
  };
  for (size_t r = 0; r < std::size(kRates); ++r)
  {
    const double rate = kRates[r];
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    auto p = Make(rate, 2, r % 2 == 1, {{"Amount", 0}, {"Limiter Ceiling", 0}, {"Limiter Threshold", 0}}, 1024);
    ASSERT_TRUE(p);
    p->PumpTimers(20);
    double value = 0;
    EXPECT_EQ(p->LatencySamples(), 0);
    EXPECT_EQ(MeasureDelay(*p, value), 0);
    EXPECT_NEAR(value, 0.01, 1e-6);
    for (const Step& s : steps)
    {
      SCOPED_TRACE(testing::Message() << (s.title ? s.title : "host bypass") << " " << s.value);
      const int before = p->LatencySamples();
      const size_t restarts = p->Log().restarts.size();
      if (s.title)
        SetPlain(*p, s.title, s.value);
      else
        p->QueueParam(kHostBypass, s.value);
      RunAny(*p, Zeros(2, 1024), 1024);
      p->PumpTimers(20);
      const int expected = s.truePeak || s.hiQuality ? Lookahead(rate) : 0;
      ASSERT_EQ(p->LatencySamples(), expected);
      if (expected != before)
      {
        ASSERT_EQ(p->Log().restarts.size(), restarts + 1);
        EXPECT_TRUE(p->Log().restarts.back() & Steinberg::Vst::kLatencyChanged);
        // The host answers the request by restarting the processing.
        p->Stop();
        ASSERT_TRUE(p->Setup(p->Config()));
        EXPECT_EQ(p->LatencySamples(), expected);
      }
      else
        EXPECT_EQ(p->Log().restarts.size(), restarts);
      EXPECT_EQ(MeasureDelay(*p, value), expected);
      EXPECT_NEAR(value, 0.01, 1e-6);
    }
  }
}

// Activation and processing cycles, a new rate mid-session, and processing refused
// (without harm) before the host set processing up.
TEST(Conformance, LifecycleCyclesAndNewRates)
{
  {
    auto p = NewPlugin();
    ASSERT_TRUE(p);
    RawBlock raw(2, 256, true, 0.25);
    EXPECT_NE(p->ProcessRaw(raw.data), kResultOk);
    p->Component()->setActive(true);
    EXPECT_NE(p->ProcessRaw(raw.data), kResultOk);
    raw.data.numSamples = 0;
    EXPECT_NE(p->ProcessRaw(raw.data), kResultOk);
    p->Component()->setActive(false);
  }

  auto p = Make(44100, 2, false, {{"Limiter True Peak", 1}}, 1024);
  ASSERT_TRUE(p);
  vsthost::ProcessConfig cfg = p->Config();
  const Buffers material = Material(2, 4096, 0.5, 5);
  for (int cycle = 0; cycle < 36; ++cycle)
  {
    SCOPED_TRACE(cycle);
    switch (cycle % 3)
    {
    case 0:
      p->Processor()->setProcessing(false);
      p->Processor()->setProcessing(true);
      break;
    case 1:
      p->Stop();
      ASSERT_TRUE(p->Setup(cfg));
      break;
    default:
      cfg.sampleRate = kRates[static_cast<size_t>(cycle / 3) % std::size(kRates)];
      cfg.float64 = !cfg.float64;
      p->Stop();
      ASSERT_TRUE(p->Setup(cfg));
      break;
    }
    EXPECT_EQ(p->LatencySamples(), Lookahead(cfg.sampleRate));
    Scan s;
    RunAny(*p, material, 1024, &s);
    EXPECT_TRUE(s.finite);
    EXPECT_FALSE(s.denormal);
    EXPECT_GT(s.peak, 0.1);
  }
  // After a change of rate the instance sounds exactly like a fresh one.
  for (double rate : {96000.0, 48000.0})
  {
    cfg.sampleRate = rate;
    p->Stop();
    ASSERT_TRUE(p->Setup(cfg));
  }
  auto fresh = Make(48000, 2, cfg.float64, {{"Limiter True Peak", 1}}, 1024);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(RunAny(*p, material, 1024), RunAny(*fresh, material, 1024));
}

// ProcessData as odd hosts and validators send it: a parameter flush without
// buffers, no samples, no input bus, no channels, more samples than set up,
// in-place buffers, no context.
TEST(Conformance, OddProcessDataIsHandled)
{
  for (bool f64 : {false, true})
  {
    SCOPED_TRACE(f64 ? "float64" : "float32");
    auto p = Make(48000, 2, f64, {{"Limiter True Peak", 1}}, 1024);
    ASSERT_TRUE(p);
    const uint32_t gain = Id(*p, "Gain");

    {
      Changes changes;
      changes.Add(gain, 0.75, 0);
      Steinberg::Vst::ProcessData flush{};
      flush.symbolicSampleSize = f64 ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32;
      flush.inputParameterChanges = &changes;
      EXPECT_EQ(p->ProcessRaw(flush), kResultOk);
      EXPECT_DOUBLE_EQ(p->Controller()->getParamNormalized(gain), 0.75);
    }
    {
      RawBlock raw(2, 256, f64, 7.0);
      raw.data.numSamples = 0;
      EXPECT_EQ(p->ProcessRaw(raw.data), kResultOk);
      EXPECT_EQ(raw.Out(1, 0), 7.0);
      raw.data.numSamples = -5;
      EXPECT_EQ(p->ProcessRaw(raw.data), kResultOk);
      EXPECT_EQ(raw.Out(1, 0), 7.0);
    }
    struct
    {
      const char* what;
      void (*damage)(RawBlock&);
    } missing[] = {
      {"no input bus", [](RawBlock& r) { r.data.numInputs = 0, r.data.inputs = nullptr; }},
      {"input bus without channels", [](RawBlock& r) { r.inBus.numChannels = 0; }},
      {"inputs null", [](RawBlock& r) { r.data.inputs = nullptr; }},
    };
    for (auto& m : missing)
    {
      RawBlock raw(2, 512, f64, 7.0);
      m.damage(raw);
      raw.data.processContext = nullptr;
      EXPECT_EQ(p->ProcessRaw(raw.data), kResultOk) << m.what;
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
          ASSERT_TRUE(std::isfinite(raw.Out(c, i)) && std::fabs(raw.Out(c, i)) < 1.0) << m.what;
    }
    {
      RawBlock raw(2, 512, f64, 7.0);
      raw.outBus.numChannels = 0;
      EXPECT_EQ(p->ProcessRaw(raw.data), kResultOk);
      raw.outBus.numChannels = 2;
      raw.data.numOutputs = 0;
      EXPECT_EQ(p->ProcessRaw(raw.data), kResultOk);
      raw.data.numOutputs = 1;
      raw.data.outputs = nullptr;
      EXPECT_EQ(p->ProcessRaw(raw.data), kResultOk);
      EXPECT_EQ(raw.Out(0, 0), 7.0);
    }
    Scan s;
    RunAny(*p, Material(2, 2048, 0.5), 512, &s);
    EXPECT_TRUE(s.finite);
  }

  // More samples than set up, in place, with and without the host's bypass: the
  // same output as a twin fed ordinary separate buffers in blocks of the maximum.
  for (bool f64 : {false, true})
    for (bool hostBypass : {false, true})
    {
      SCOPED_TRACE(testing::Message() << (f64 ? "float64" : "float32") << (hostBypass ? ", host bypass" : ""));
      auto p = Make(48000, 2, f64, {{"Limiter True Peak", 1}}, 1024);
      auto twin = Make(48000, 2, f64, {{"Limiter True Peak", 1}}, 1024);
      ASSERT_TRUE(p && twin);
      const int n = 3000;
      const Buffers material = Material(2, n, 0.6, 8);
      RawBlock raw(2, n, f64);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
          raw.out64[static_cast<size_t>(c)][static_cast<size_t>(i)] =
            material[static_cast<size_t>(c)][static_cast<size_t>(i)];
          raw.out32[static_cast<size_t>(c)][static_cast<size_t>(i)] =
            static_cast<float>(material[static_cast<size_t>(c)][static_cast<size_t>(i)]);
        }
      if (f64) // one union: set only the member of the sample size
        raw.inBus.channelBuffers64 = raw.pout64.data();
      else
        raw.inBus.channelBuffers32 = raw.pout32.data();
      Changes changes;
      if (hostBypass)
      {
        changes.Add(kHostBypass, 1.0);
        twin->QueueParam(kHostBypass, 1.0);
      }
      raw.data.inputParameterChanges = &changes;
      raw.data.processMode = Steinberg::Vst::kOffline;
      const Steinberg::tresult r = p->ProcessRaw(raw.data);
      if (r != kResultOk)
        continue; // refusing an oversized block is allowed
      const Buffers expected = RunAny(*twin, material, 1024);
      Buffers got = Zeros(2, n);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
          got[static_cast<size_t>(c)][static_cast<size_t>(i)] = raw.Out(c, i);
      EXPECT_EQ(got, expected);
    }
}

// A bus whose channel array or one of whose channel pointers is null is refused,
// never read or written through.
TEST(Conformance, NullChannelPointersAreRefused)
{
  struct
  {
    const char* what;
    void (*damage)(RawBlock&);
  } cases[] = {
    {"input array", [](RawBlock& r) { r.inBus.channelBuffers64 = nullptr; }}, // one union with the 32-bit array
    {"output array", [](RawBlock& r) { r.outBus.channelBuffers64 = nullptr; }},
    {"input channel 1", [](RawBlock& r) { r.pin32[1] = nullptr, r.pin64[1] = nullptr; }},
    {"output channel 1", [](RawBlock& r) { r.pout32[1] = nullptr, r.pout64[1] = nullptr; }},
  };
  for (auto& c : cases)
    for (bool f64 : {false, true})
    {
      SCOPED_TRACE(testing::Message() << c.what << (f64 ? ", float64" : ", float32"));
      auto p = Make(48000, 2, f64, {}, 1024);
      ASSERT_TRUE(p);
      RawBlock raw(2, 256, f64, 0.1);
      c.damage(raw);
      EXPECT_NE(p->ProcessRaw(raw.data), kResultOk);
    }
}
