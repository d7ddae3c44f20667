// The UI thread sets parameters, reads and writes the state and runs the idle
// timer while the audio thread processes: no data race (run under ThreadSanitizer).
#include "support/BundleFixture.h"

#include <atomic>
#include <thread>

#include "plugin/Ulvanto.h"
#include "support/UlvantoTestAccess.h"
#include "pluginterfaces/gui/iplugview.h"
#if ULVANTO_WITH_EDITOR
#include "editor/controls/Switches.h"
#include "framework/graphics/IGraphicsRecording.h"
#endif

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

// A host may take the state on a worker thread while the editor opens and closes on
// the UI thread: the state reads no live editor object (run under the sanitizers).
TEST(Threads, StateTakenWhileTheEditorOpensAndCloses)
{
#if ULVANTO_WITH_EDITOR
  Ulvanto plug{iplug::InstanceInfo{}};
  // A headless editor at window scale 1.25: 1100 x 477 while open, 1100 x 478 closed.
  plug.mMakeGraphicsFunc = [&plug] { return new iplug::IGraphicsRecording(plug, 880, 382, 60, 1.25f); };
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  std::thread worker([&] {
    while (!done.load())
    {
      iplug::IByteChunk chunk;
      ASSERT_TRUE(plug.SerializeState(chunk));
      int32_t w = 0, h = 0;
      chunk.Get(&w, 12);
      chunk.Get(&h, 16);
      ASSERT_TRUE((w == 880 && h == 382) || (w == 1100 && (h == 477 || h == 478))) << w << "x" << h;
      ++taken;
    }
  });
  for (int i = 0; i < 1000; ++i)
  {
    Steinberg::IPlugView* view = plug.createView(Steinberg::Vst::ViewType::kEditor);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(1), Steinberg::kPlatformTypeX11EmbedWindowID),
              Steinberg::kResultOk);
    ASSERT_EQ(view->removed(), Steinberg::kResultOk);
    view->release();
  }
  done = true;
  worker.join();
  EXPECT_GT(taken.load(), 0);
#else
  GTEST_SKIP() << "built without the editor";
#endif
}

// A state set on a thread other than the UI thread changes the values at once and
// leaves the UI side (values into the editor's controls) to the UI thread's next tick.
TEST(Threads, StateSetOffTheUiThreadLeavesTheUiToItsTick)
{
  Ulvanto plug{iplug::InstanceInfo{}};
  const std::thread::id uiThread = std::this_thread::get_id();
  std::atomic<int> offThreadUiCalls{0};
  int uiCalls = 0;
  plug.mParamToUIFunc = [&](int, double) {
    if (std::this_thread::get_id() == uiThread)
      ++uiCalls;
    else
      ++offThreadUiCalls;
  };
  Ulvanto donor{iplug::InstanceInfo{}};
  donor.GetParam(kGain)->Set(5.0);
  iplug::IByteChunk chunk;
  ASSERT_TRUE(donor.SerializeState(chunk));
  std::thread([&] { EXPECT_GE(plug.UnserializeState(chunk, 0), 0); }).join();
  EXPECT_EQ(plug.GetParam(kGain)->Value(), 5.0);
  EXPECT_EQ(uiCalls, 0);
  plug.OnIdleTick();
  EXPECT_EQ(offThreadUiCalls.load(), 0);
  EXPECT_EQ(uiCalls, kNumParams);
}

// States restored on a host's worker thread while the editor is open: the UI thread's
// ticks rebuild the editor and show the last state's accent and Bypass (run under the
// sanitizers).
TEST(Threads, StatesRestoredOffTheUiThreadWithTheEditorOpen)
{
#if ULVANTO_WITH_EDITOR
  Ulvanto plug{iplug::InstanceInfo{}};
  plug.mMakeGraphicsFunc = [&plug] { return new iplug::IGraphicsRecording(plug, 880, 382); };
  Steinberg::IPlugView* view = plug.createView(Steinberg::Vst::ViewType::kEditor);
  ASSERT_TRUE(view);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(1), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
  iplug::IByteChunk states[2];
  for (int i = 0; i < 2; ++i)
  {
    Ulvanto donor{iplug::InstanceInfo{}};
    UlvantoTestAccess::ColorTheme(donor).store(i == 0 ? kThemeRed : kThemeBlue);
    donor.GetParam(kBypass)->Set(i == 0 ? 1.0 : 0.0);
    ASSERT_TRUE(donor.SerializeState(states[i]));
  }
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i)
      EXPECT_GE(plug.UnserializeState(states[i % 2], 0), 0);
    done = true;
  });
  while (!done.load())
    plug.OnIdleTick();
  worker.join();
  plug.OnIdleTick();
  // The last state was the second: Blue, Bypass off.
  iplug::IGraphics* g = plug.GetUI();
  ASSERT_TRUE(g);
  int shades = 0;
  g->ForControlInGroup("bypass-shade", [&](iplug::IControl* c) {
    ++shades;
    EXPECT_TRUE(c->IsHidden());
  });
  EXPECT_EQ(shades, 1);
  g->ForControlWithParam(kBypass, [&](iplug::IControl* c) {
    if (auto* pill = dynamic_cast<orvessa::controls::PillToggleControl*>(c))
    {
      EXPECT_EQ(pill->mLedOn, iplug::IColor(255, 0, 184, 255)) << "rebuilt in the last state's accent";
    }
  });
  EXPECT_FALSE(UlvantoTestAccess::RelayoutRequested(plug).load()) << "the rebuild has run";
  ASSERT_EQ(view->removed(), Steinberg::kResultOk);
  view->release();
#else
  GTEST_SKIP() << "built without the editor";
#endif
}
