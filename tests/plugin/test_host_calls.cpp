// Host calls through the bundle's VST3 interfaces: a latency change reaches a host
// at once, without any run loop, and host calls with hostile values or streams are
// refused without harm.
#include "support/BundleFixture.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

using namespace testsupport;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The limiter's look-ahead: 1.5 ms, at least 40 and at most 960 samples.
int Lookahead(double rate) { return std::clamp(static_cast<int>(std::lround(0.0015 * rate)), 40, 960); }

std::unique_ptr<vsthost::Plugin> NewPlugin(const vsthost::HostOptions& options)
{
  std::string err;
  auto p = vsthost::Plugin::Create(SharedModule(), err, nullptr, options);
  EXPECT_TRUE(p) << err;
  return p;
}

// The state of a fresh instance with one switch set.
std::vector<uint8_t> StateWith(const char* title, double plain)
{
  auto donor = testsupport::NewPlugin();
  SetPlain(*donor, title, plain);
  return donor->GetState();
}

// Serves bytes and claims to have read far more than it was asked for.
class LyingStream final : public IBStream
{
public:
  explicit LyingStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
  {
    const int32 n = std::min<int32>(numBytes, static_cast<int32>(mBytes.size() - mPos));
    std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
    mPos += static_cast<size_t>(n);
    if (numBytesRead)
      *numBytesRead = n > 0 ? n + 4000 : 0;
    return kResultOk;
  }
  tresult PLUGIN_API write(void*, int32, int32*) override { return kResultFalse; }
  tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
  tresult PLUGIN_API tell(int64*) override { return kResultFalse; }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

private:
  std::vector<uint8_t> mBytes;
  size_t mPos = 0;
};

void PutInt(std::vector<uint8_t>& b, int32_t v)
{
  uint8_t x[4];
  std::memcpy(x, &v, 4);
  b.insert(b.end(), x, x + 4);
}

void PutDouble(std::vector<uint8_t>& b, double v)
{
  uint8_t x[8];
  std::memcpy(x, &v, 8);
  b.insert(b.end(), x, x + 8);
}

// A tagged state with no values and a name of n bytes.
std::vector<uint8_t> TaggedStateWithName(size_t n)
{
  std::vector<uint8_t> b;
  for (int32_t v : {0x554C5631, 1, 0, 880, 382, static_cast<int32_t>(n)})
    PutInt(b, v);
  b.insert(b.end(), n, 'n');
  for (int32_t v : {0, 0, 0}) // modified, count, bypass
    PutInt(b, v);
  return b;
}

} // namespace

// A host with no run loop and no view learns of every latency change on the call that
// made it, before its next block: one restart per change, the look-ahead for its rate.
// A host that answers each restart by setting processing up again, with no block in
// between, finds the value stable and is asked for no further restart.
TEST(HostCalls, LatencyIsReportedOnTheCallThatChangesIt)
{
  struct Path
  {
    const char* name;
    std::function<void(vsthost::Plugin&, bool on)> apply;
  };
  const Path paths[] = {
    {"setParamNormalized True Peak",
     [](vsthost::Plugin& p, bool on) { p.Controller()->setParamNormalized(Id(p, "Limiter True Peak"), on ? 1 : 0); }},
    {"setParamNormalized Hi-Quality",
     [](vsthost::Plugin& p, bool on) { p.Controller()->setParamNormalized(Id(p, "Limiter Hi-Quality"), on ? 1 : 0); }},
    {"setState True Peak",
     [](vsthost::Plugin& p, bool on) { EXPECT_EQ(p.SetState(StateWith("Limiter True Peak", on ? 1 : 0)), kResultOk); }},
  };
  const auto block = Material(2, 512);
  for (const bool restartingHost : {false, true})
    for (const Path& path : paths)
      for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
      {
        SCOPED_TRACE(testing::Message() << path.name << ", " << rate << " Hz"
                                        << (restartingHost ? ", host restarts" : ", no run loop"));
        vsthost::HostOptions options;
        options.runLoop = restartingHost;
        auto p = NewPlugin(options);
        ASSERT_TRUE(p);
        vsthost::ProcessConfig cfg;
        cfg.sampleRate = rate;
        cfg.maxBlock = 512;
        ASSERT_TRUE(p->Setup(cfg));
        int restartsAnswered = 0;
        if (restartingHost)
          p->Log().onRestart = [&](int32_t flags) {
            if (!(flags & kLatencyChanged))
              return;
            ++restartsAnswered;
            p->Component()->setActive(false);
            ProcessSetup setup{kRealtime, kSample32, cfg.maxBlock, rate};
            EXPECT_EQ(p->Processor()->setupProcessing(setup), kResultOk);
            p->Component()->setActive(true);
          };
        auto out = Zeros(2, 512);
        ASSERT_EQ(p->Process(block, out, 512), kResultOk);
        for (const bool on : {true, false})
        {
          const size_t before = p->Log().restarts.size();
          path.apply(*p, on);
          ASSERT_EQ(p->Log().restarts.size(), before + 1);
          EXPECT_EQ(p->Log().restarts.back(), kLatencyChanged);
          EXPECT_EQ(p->LatencySamples(), on ? Lookahead(rate) : 0);
          ASSERT_EQ(p->Process(block, out, 512), kResultOk);
          p->PumpTimers(100);
          EXPECT_EQ(p->LatencySamples(), on ? Lookahead(rate) : 0);
          EXPECT_EQ(p->Log().restarts.size(), before + 1) << "one restart a change";
        }
        EXPECT_EQ(restartsAnswered, restartingHost ? 2 : 0);
      }
}

// A state that is refused never reaches the audio, even for a moment: 14 bare values
// (Gain +24 dB) without the bypass flag after them, sent while another thread processes.
TEST(HostCalls, RefusedStateNeverReachesTheAudio)
{
  auto p = testsupport::NewPlugin();
  ASSERT_TRUE(p);
  SetPlain(*p, "Amount", 0);
  SetPlain(*p, "Limiter Active", 0);
  vsthost::ProcessConfig cfg;
  cfg.maxBlock = 256;
  ASSERT_TRUE(p->Setup(cfg));
  p->syncControllerAfterProcess = false;
  const std::vector<uint8_t> good = p->GetState();

  std::vector<uint8_t> refused;
  for (int i = 0; i < 14; ++i)
    PutDouble(refused, i == 1 ? 24.0 : 0.0); // Gain is the second value
  std::atomic<bool> done{false};
  std::thread ui([&] {
    for (int k = 0; k < 2000; ++k)
    {
      std::vector<uint8_t> s = refused;
      s.resize(112 + static_cast<size_t>(k % 4)); // 112 to 115 bytes: the flag never complete
      EXPECT_NE(p->SetState(s), kResultOk);
    }
    done = true;
  });
  const double amp = 0.01;
  const auto in = Material(2, 256, amp);
  auto out = Zeros(2, 256);
  double peak = 0;
  for (int b = 0; b < 400 || !done.load(); ++b)
  {
    ASSERT_EQ(p->Process(in, out, 256), kResultOk);
    for (auto& ch : out)
      for (double x : ch)
        peak = std::max(peak, std::fabs(x));
  }
  ui.join();
  EXPECT_LT(peak, 1.2 * amp);
  EXPECT_EQ(p->GetState(), good);
}

// Hostile host calls are refused (or accepted only where what follows still works),
// the host lives on, and the set-up before them still processes.
TEST(HostCalls, HostileCallsLeaveAWorkingInstance)
{
  struct Case
  {
    const char* name;
    std::function<void(vsthost::Plugin&)> call;
  };
  const Case cases[] = {
    {"name filling the whole 1 MiB state",
     [](vsthost::Plugin& p) {
       if (p.SetState(TaggedStateWithName((1u << 20) - 36)) == kResultOk)
       {
         EXPECT_EQ(p.SetState(p.GetState()), kResultOk) << "what getState writes must be accepted again";
       }
     }},
    {"64 KiB name, as long as a preset file",
     [](vsthost::Plugin& p) {
       ASSERT_EQ(p.SetState(TaggedStateWithName(64 * 1024)), kResultOk);
       const auto s = p.GetState();
       EXPECT_EQ(s.size(), 152u + 64 * 1024);
       EXPECT_EQ(p.SetState(s), kResultOk);
     }},
    {"stream claiming more than it read",
     [](vsthost::Plugin& p) {
       LyingStream s(StateWith("Gain", 3.0));
       p.Component()->setState(&s);
     }},
    {"maxSamplesPerBlock 10^8",
     [](vsthost::Plugin& p) {
       ProcessSetup setup{kRealtime, kSample32, 100000000, 48000.0};
       EXPECT_EQ(p.Processor()->setupProcessing(setup), kResultFalse);
     }},
    {"maxSamplesPerBlock INT32_MAX",
     [](vsthost::Plugin& p) {
       ProcessSetup setup{kRealtime, kSample32, std::numeric_limits<int32>::max(), 48000.0};
       EXPECT_EQ(p.Processor()->setupProcessing(setup), kResultFalse);
     }},
  };
  const BuffersF in = ToFloat(Material(2, 1024));
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto p = testsupport::NewPlugin();
    ASSERT_TRUE(p->Setup({})); // 48 kHz, blocks of up to 1024, 32-bit
    p->Component()->setActive(false);
    c.call(*p);
    p->Component()->setActive(true);
    BuffersF out = ToFloat(Zeros(2, 1024));
    ASSERT_EQ(p->Process(in, out, 1024), kResultOk);
    float peak = 0;
    for (auto& ch : out)
      for (float x : ch)
      {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::fabs(x));
      }
    EXPECT_GT(peak, 0.05f);
  }
}
