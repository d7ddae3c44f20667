// The UI thread sets parameters, reads and writes the state and runs the idle
// timer while the audio thread processes: no data race (run under ThreadSanitizer).
#include "support/BundleFixture.h"

#include <atomic>
#include <thread>

using namespace testsupport;

TEST(Threads, UiThreadWorksWhileAudioThreadProcesses)
{
  auto p = NewPlugin();
  vsthost::ProcessConfig cfg;
  cfg.maxBlock = 256;
  ASSERT_TRUE(p->Setup(cfg));
  p->syncControllerAfterProcess = false;
  const auto params = p->Params();
  std::atomic<bool> done{false};

  std::thread ui([&] {
    unsigned k = 0;
    while (!done.load())
    {
      const auto& info = params[k % params.size()];
      p->Controller()->setParamNormalized(info.id, ((k * 37) % 101) / 100.0);
      if (k % 16 == 0)
      {
        const auto s = p->GetState();
        EXPECT_EQ(p->SetState(s), Steinberg::kResultOk);
      }
      p->PumpTimers(1);
      ++k;
      std::this_thread::yield();
    }
  });

  const auto in = Material(2, 256);
  auto out = Zeros(2, 256);
  for (int b = 0; b < 500; ++b)
  {
    p->QueueParam(params[static_cast<size_t>(b) % params.size()].id, (b % 11) / 10.0, b % 256);
    ASSERT_EQ(p->Process(in, out, 256), Steinberg::kResultOk);
    for (auto& ch : out)
      for (double x : ch)
        ASSERT_TRUE(std::isfinite(x));
  }
  done = true;
  ui.join();
}
