// The module as a host sees it: factory, class, parameters, processing (the state:
// Conformance).
#include "support/BundleFixture.h"

#include <cstdlib>
#include <cstring>

#include "pluginterfaces/vst/ivstaudioprocessor.h"

using namespace testsupport;

TEST(Factory, SameFactoryWithOneMoreReference)
{
  auto& m = SharedModule();
  Steinberg::IPluginFactory* f = m.CallGetPluginFactory();
  ASSERT_EQ(f, m.Factory());
  // addRef returns the raised count, so the release paired with it must return exactly one less.
  const auto refs = f->addRef();
  EXPECT_EQ(f->release(), refs - 1);
  // This gives back the reference that CallGetPluginFactory handed out. The module's own reference
  // must outlive it, because m.Factory() is used on the next line.
  f->release();
  EXPECT_EQ(m.Factory()->countClasses(), 1);
}

TEST(Factory, ClassInformation)
{
  auto& m = SharedModule();
  const auto fi = m.GetFactoryInfo();
  EXPECT_EQ(fi.vendor, "Orvessa");
  EXPECT_EQ(fi.email, "");
  EXPECT_EQ(fi.flags, Steinberg::PFactoryInfo::kUnicode);
  const auto classes = m.GetClasses();
  ASSERT_EQ(classes.size(), 1u);
  const auto& c = classes[0];
  EXPECT_EQ(c.name, "Ulvanto");
  EXPECT_EQ(c.category, "Audio Module Class");
  EXPECT_EQ(c.subCategories, "Fx|Dynamics|Mastering");
  EXPECT_EQ(c.vendor, "");
  EXPECT_EQ(c.version, "0.5.3");
  EXPECT_EQ(c.sdkVersion, "VST 3.8.1");
  EXPECT_EQ(c.cardinality, Steinberg::PClassInfo::kManyInstances);
  EXPECT_EQ(c.classFlags, 2u);
  // Words 3 and 4 in the COM order: most significant byte first, "Orvs" and "OvUl".
  EXPECT_EQ(std::memcmp(c.cid.data() + 8, "OrvsOvUl", 8), 0);
  // Word 2's bytes come as bits 16-23, 24-31, 0-7, 8-15; word 1 least significant first.
  EXPECT_EQ(vsthost::CidToHex(c.cid).substr(0, 16), "E7913C5A2D4B067F");
}

struct ParamCase
{
  const char* title;
  double def, min, max;
  int steps;
  const char* defaultText;
};

TEST(Parameters, TitlesDefaultsRangesAndTexts)
{
  const ParamCase cases[] = {
    {"Bypass", 0, 0, 1, 1, "off"},
    {"Gain", 0, -24, 24, 0, "0.0 dB"},
    {"Amount", 100, 0, 200, 0, "100 %"},
    {"Width Active", 1, 0, 1, 1, "on"},
    {"Limiter Active", 1, 0, 1, 1, "on"},
    {"Limiter Threshold", 0, -30, 0, 0, "0.0 dB"},
    {"Limiter Ceiling", -2, -30, 0, 0, "-2.0 dB"},
    {"Limiter True Peak", 0, 0, 1, 1, "off"},
    {"Limiter Hi-Quality", 0, 0, 1, 1, "off"},
    {"Limiter Link", 0, 0, 1, 1, "off"},
    {"EQ Low", 0, -9.769028, 9.769028, 0, "+0.0 dB"},
    {"EQ Mid", 0, -6, 6, 0, "+0.0 dB"},
    {"EQ High", 0, -6, 6, 0, "+0.0 dB"},
    {"Level Match", 0, 0, 1, 1, "off"},
  };
  auto p = NewPlugin();
  const auto params = p->Params();
  // The 14 rows of the table plus the host's bypass, which comes last and is checked on its own
  // below.
  ASSERT_EQ(params.size(), 15u);
  for (size_t i = 0; i < 14; ++i)
  {
    const auto& c = cases[i];
    const auto& info = params[i];
    SCOPED_TRACE(c.title);
    // A parameter's id equals its position in the list, so the rows above must stay in id order.
    EXPECT_EQ(info.id, i);
    EXPECT_EQ(info.title, c.title);
    EXPECT_EQ(info.stepCount, c.steps);
    // The host sees only normalized values, so default and range are checked through the
    // conversion: Gain's 0 dB sits at 0.5 between -24 and 24.
    EXPECT_NEAR(p->NormalizedToPlain(info.id, info.defaultNormalized), c.def, 1e-9);
    EXPECT_NEAR(p->NormalizedToPlain(info.id, 0.0), c.min, 1e-9);
    EXPECT_NEAR(p->NormalizedToPlain(info.id, 1.0), c.max, 1e-9);
    EXPECT_EQ(p->ParamDisplay(info.id, info.defaultNormalized), c.defaultText);
  }
  const auto& bypass = params[14];
  EXPECT_EQ(bypass.title, "Host Bypass");
  EXPECT_TRUE(bypass.flags & Steinberg::Vst::ParameterInfo::kIsBypass);
  EXPECT_EQ(bypass.stepCount, 1);
  EXPECT_EQ(p->ParamDisplay(bypass.id, 0.0), "off");
  EXPECT_EQ(p->ParamDisplay(bypass.id, 1.0), "on");
  EXPECT_EQ(p->LatencySamples(), 0);
}

TEST(Parameters, DisplayTextsOfValues)
{
  auto p = NewPlugin();
  struct
  {
    const char* title;
    double plain;
    const char* text;
  } cases[] = {
    {"Gain", -24, "-24.0 dB"},    {"Amount", 100, "100 %"},    {"EQ Mid", 0.04, "+0.0 dB"},
    {"EQ Mid", -0.04, "+0.0 dB"}, {"EQ Mid", 0.06, "+0.1 dB"}, {"EQ Low", -3.2, "-3.2 dB"},
  };
  for (auto& c : cases)
  {
    const uint32_t id = Id(*p, c.title);
    EXPECT_EQ(p->ParamDisplay(id, p->PlainToNormalized(id, c.plain)), c.text) << c.title << " " << c.plain;
  }
  // Text typed into a host comes back as the value.
  const uint32_t gain = Id(*p, "Gain");
  // The buffer holds 128 UTF-16 units. sizeof typed counts the terminator too, so the copy below
  // ends the string properly.
  Steinberg::Vst::String128 s{};
  const char16_t typed[] = u"-6.5 dB";
  std::memcpy(s, typed, sizeof typed);
  double n = 0;
  ASSERT_EQ(p->Controller()->getParamValueByString(gain, s, n), Steinberg::kResultOk);
  EXPECT_NEAR(p->NormalizedToPlain(gain, n), -6.5, 1e-9);
}

TEST(Parameters, EqLowMaximumAndNonFiniteValuesFromTheHost)
{
  auto p = NewPlugin();
  ASSERT_TRUE(p->Setup({}));
  const uint32_t low = Id(*p, "EQ Low");
  p->QueueParam(low, 1.0);
  auto in = Zeros(2, 64), out = Zeros(2, 64);
  // The queued value is read back from the controller only after a Process call has carried it
  // into the plug-in.
  ASSERT_EQ(p->Process(in, out, 64), Steinberg::kResultOk);
  EXPECT_NEAR(p->NormalizedToPlain(low, p->Controller()->getParamNormalized(low)), 9.769028, 1e-9);

  const uint32_t gain = Id(*p, "Gain");
  // NaN arrives through the audio call's parameter queue and infinity through the controller, so
  // both ways in are covered. NaN compares false with everything, which lets it slip through a
  // clamp built from plain comparisons.
  p->QueueParam(gain, std::nan(""));
  ASSERT_EQ(p->Process(in, out, 64), Steinberg::kResultOk);
  p->Controller()->setParamNormalized(gain, std::numeric_limits<double>::infinity());
  const double g = p->Controller()->getParamNormalized(gain);
  // Only finiteness is required, in the normalized and the plain value; which value replaces the
  // bad one is left open.
  EXPECT_TRUE(std::isfinite(g));
  EXPECT_TRUE(std::isfinite(p->NormalizedToPlain(gain, g)));
}

TEST(Processing, RefusedBeforeSetupAndOddArrangements)
{
  auto p = NewPlugin();
  auto in = Zeros(2, 16), out = Zeros(2, 16);
  // No Setup has run on this instance, so processing has to be refused.
  EXPECT_NE(p->Process(in, out, 16), Steinberg::kResultOk);
  Steinberg::Vst::SpeakerArrangement mono = Steinberg::Vst::SpeakerArr::kMono,
                                     stereo = Steinberg::Vst::SpeakerArr::kStereo,
                                     surround = Steinberg::Vst::SpeakerArr::k51;
  // Input and output must have the same layout, and 5.1 is refused even when both sides agree;
  // mono to mono is accepted.
  EXPECT_NE(p->Processor()->setBusArrangements(&mono, 1, &stereo, 1), Steinberg::kResultOk);
  EXPECT_NE(p->Processor()->setBusArrangements(&surround, 1, &surround, 1), Steinberg::kResultOk);
  EXPECT_EQ(p->Processor()->setBusArrangements(&mono, 1, &mono, 1), Steinberg::kResultOk);
  // Hosts since 3.7 ask which process-context fields the plug-in needs: none.
  Steinberg::Vst::IProcessContextRequirements* req = nullptr;
  // A successful queryInterface adds a reference, which the release at the end of the test gives
  // back.
  ASSERT_EQ(
    p->Component()->queryInterface(Steinberg::Vst::IProcessContextRequirements::iid, reinterpret_cast<void**>(&req)),
    Steinberg::kResultOk);
  EXPECT_EQ(req->getProcessContextRequirements(), 0u);
  req->release();
}
