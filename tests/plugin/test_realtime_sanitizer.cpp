// Drives every audio path; in a RealtimeSanitizer build (-fsanitize=realtime) the
// plug-in's process is marked non-blocking, so any allocation, lock or blocking
// call inside it aborts this test.
#include "support/RealtimeCases.h"

using namespace testsupport;

TEST(RealtimeSanitizer, EveryPathOfTheAudioCall)
{
  for (const auto& c : RealtimeCases())
    RunRealtimeCase(c, 40, nullptr);
}

TEST(RealtimeSanitizer, TheEditorOpenMetering) { RunMeteringCase(40, nullptr); }
