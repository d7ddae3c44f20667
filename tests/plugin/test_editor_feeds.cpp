// What the editor is fed. Host track information as the plug-in sees it through its
// VST3 interfaces (a fake REAPER behind the host context given to initialize, and
// the channel context): title and colour lookups, the accent colour, letting go of
// the host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "plugin/Ulvanto.h"
#include "support/UlvantoTestAccess.h"
#include "support/ChannelInfo.h"
#include "pluginterfaces/vst/ivstattributes.h"

using namespace Steinberg;

namespace {

// Stands in for the host on both sides the plug-in can ask: a reference-counted REAPER object
// whose API functions read one fake track, and a channel context pushed in by call. Each test
// hands one of these hosts, or none, to initialize, may push a channel, then reads back the title
// or accent colour. REAPER and the channel are given different data, so the result shows which
// source answered. The track pointer given out by the host object comes back as the first argument
// of the API functions, which cast it to read the test's settings.
struct FakeTrack
{
  std::string name; // the bytes REAPER writes, up to 512, not always terminated
  bool nameQueryOk = true;
  double number = 3;
  double color = 0; // 0x1000000 | native colour when custom
};

bool GetSetMediaTrackInfoString(void* track, const char* param, char* value, bool set)
{
  auto* t = static_cast<FakeTrack*>(track);
  if (set || std::strcmp(param, "P_NAME") != 0 || !t->nameQueryOk)
    return false;
  // Only the name's own bytes are written, so "Bass" touches four bytes and the rest of the
  // caller's buffer stays as it was. The buffer must hold 512 bytes, and the caller has to end the
  // string itself.
  std::memcpy(value, t->name.data(), std::min<size_t>(t->name.size(), 512));
  return true;
}

double GetMediaTrackInfoValue(void* track, const char* param)
{
  auto* t = static_cast<FakeTrack*>(track);
  if (std::strcmp(param, "IP_TRACKNUMBER") == 0)
    return t->number;
  // An unknown parameter reads as 0, the same answer as a track without a custom colour.
  return std::strcmp(param, "I_CUSTOMCOLOR") == 0 ? t->color : 0.0;
}

// Native colours here are 0xBBGGRR, as on Windows.
void ColorFromNative(int native, int* r, int* g, int* b)
{
  *r = native & 0xFF;
  *g = (native >> 8) & 0xFF;
  *b = (native >> 16) & 0xFF;
}

// The host context: REAPER's extension with a real reference count.
class FakeReaper final : public IReaperHostApplication
{
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, IReaperHostApplication::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = static_cast<IReaperHostApplication*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The count is only recorded: the object lives on the test's stack, so reaching zero deletes
  // nothing.
  uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++refs); }
  uint32 PLUGIN_API release() override { return static_cast<uint32>(--refs); }
  void* PLUGIN_API getReaperApi(const char* name) override
  {
    const std::string n = name;
    if (n == "GetSetMediaTrackInfo_String" && offerNameFunction)
      return reinterpret_cast<void*>(&GetSetMediaTrackInfoString);
    if (n == "GetMediaTrackInfo_Value")
      return reinterpret_cast<void*>(&GetMediaTrackInfoValue);
    if (n == "ColorFromNative")
      return reinterpret_cast<void*>(&ColorFromNative);
    return nullptr;
  }
  void* PLUGIN_API getReaperParent(uint32 what) override { return what == 1 && hasTrack ? &track : nullptr; }

  // Starts at 1 for the test's own reference, so 1 also means that the plug-in holds none.
  int refs = 1;
  bool hasTrack = true;
  bool offerNameFunction = true;
  FakeTrack track;
};

// One plug-in instance driven through its VST3 interfaces.
struct Instance
{
  Ulvanto* plugin = new Ulvanto(iplug::InstanceInfo{});
  Vst::IComponent* component = static_cast<Vst::IComponent*>(plugin);
  // Gives up the reference the plug-in was created with. It does not call terminate, so a test can
  // also check destruction without it.
  ~Instance() { static_cast<Vst::IAudioProcessor*>(plugin)->release(); }
  // The info object lives only for this call, so later lookups depend on what the plug-in took
  // from it here. The colour is 0xAARRGGBB in 64 bits, which keeps an opaque alpha from turning
  // the value negative.
  void SetChannel(const std::u16string& name, int64 index, int64 argb)
  {
    testsupport::ChannelInfo info(name, index, argb);
    static_cast<Vst::ChannelContext::IInfoListener*>(plugin)->setChannelContextInfos(&info);
  }
};

std::string Repeat(const std::string& s, int n)
{
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// The channel always offers "#4: Drums", which shares neither number nor name with the track, so a
// mixed title would show. An empty name that was read successfully still counts as REAPER's answer
// and gives "#3"; a failed query falls back to the channel.
TEST(HostTrackTitle, FromReaperElseTheChannelContext)
{
  const std::string e = "\xC3\xA9"; // é
  struct Case
  {
    const char* what;
    std::string name;
    bool queryOk = true;
    double number = 3;
    bool hasTrack = true, nameFunction = true;
    std::string expected;
  };
  // Of 512 bytes at most 511 are kept. 256 two-byte characters fill all 512, and a cut at 511
  // would split the last one, so 255 characters (510 bytes) remain. A number that no int can hold
  // drops REAPER's whole title, not just the number.
  const Case cases[] = {
    {"named track", "Bass", true, 3, true, true, "#3: Bass"},
    {"unnamed track", "", true, 3, true, true, "#3"},
    {"name query fails", "Bass", false, 3, true, true, "#4: Drums"},
    {"no track", "Bass", true, 3, false, true, "#4: Drums"},
    {"REAPER without the name function", "Bass", true, 3, true, false, "#4: Drums"},
    {"512 bytes without a terminator", std::string(512, 'a'), true, 3, true, true, "#3: " + std::string(511, 'a')},
    {"long multi-byte name, cut between characters", Repeat(e, 256), true, 12, true, true, "#12: " + Repeat(e, 255)},
    {"track number not a number", "Bass", true, std::nan(""), true, true, "#4: Drums"},
    {"track number beyond int", "Bass", true, 1e12, true, true, "#4: Drums"},
    {"master track as REAPER numbers it", "MASTER", true, -1, true, true, "#-1: MASTER"},
  };
  for (const Case& c : cases)
  {
    FakeReaper reaper;
    reaper.track.name = c.name;
    reaper.track.nameQueryOk = c.queryOk;
    reaper.track.number = c.number;
    reaper.hasTrack = c.hasTrack;
    reaper.offerNameFunction = c.nameFunction;
    // Declared after the fake host so that it is destroyed first: the plug-in may still release
    // its reference on the way out, even when an assertion leaves the loop early.
    Instance inst;
    ASSERT_EQ(inst.component->initialize(&reaper), kResultOk) << c.what;
    inst.SetChannel(u"Drums", 4, 0);
    EXPECT_EQ(inst.plugin->LookUpTrackTitle(), c.expected) << c.what;
    inst.component->terminate();
  }
}

TEST(HostTrackTitle, WithoutReaper)
{
  Instance inst;
  ASSERT_EQ(inst.component->initialize(nullptr), kResultOk);
  EXPECT_EQ(inst.plugin->LookUpTrackTitle(), "") << "no channel context";
  // Unlike an unnamed REAPER track, an unnamed channel gives no title at all, not even "#2".
  inst.SetChannel(u"", 2, 0);
  EXPECT_EQ(inst.plugin->LookUpTrackTitle(), "") << "an empty name: the editor shows ULVANTO";
  inst.SetChannel(u"Vox \u00e9", 2, 0);
  EXPECT_EQ(inst.plugin->LookUpTrackTitle(), "#2: Vox \xC3\xA9");
  inst.component->terminate();
}

TEST(HostTrackTitle, TerminateLetsGoOfReaper)
{
  FakeReaper reaper;
  reaper.track.name = "Bass";
  {
    Instance inst;
    ASSERT_EQ(inst.component->initialize(&reaper), kResultOk);
    EXPECT_GT(reaper.refs, 1);
    inst.SetChannel(u"Drums", 4, 0);
    EXPECT_EQ(inst.plugin->LookUpTrackTitle(), "#3: Bass");
    EXPECT_EQ(inst.component->terminate(), kResultOk);
    EXPECT_EQ(reaper.refs, 1) << "every reference the plug-in took is given back";
    // The track is still named "Bass", so getting the channel's title shows that the source
    // changed, and that the channel's data outlives terminate.
    EXPECT_EQ(inst.plugin->LookUpTrackTitle(), "#4: Drums") << "REAPER is no longer asked";
  }
  {
    // Destroyed without terminate: the reference still goes back.
    Instance inst;
    ASSERT_EQ(inst.component->initialize(&reaper), kResultOk);
  }
  // Checked outside the block because the reference goes back only when the instance is destroyed.
  EXPECT_EQ(reaper.refs, 1);
}

// REAPER's colour word: the custom-colour flag over the native colour.
double ReaperColor(int r, int g, int b) { return 0x1000000 | r | (g << 8) | (b << 16); }

TEST(AccentColor, TrackColourKeptWithinTheLumaRange)
{
  struct Case
  {
    const char* what;
    int r, g, b;
    int er, eg, eb;
  };
  // Rows with equal channels show the limits directly: white comes down to 200, grey 10 goes up to
  // 47, 128 stays. Other colours are scaled as a whole to keep their hue, so yellow stops at 215
  // with blue still 0. Navy has only blue to raise, and that ends at 255. Black has no hue to
  // scale.
  const Case cases[] = {
    {"yellow", 255, 255, 0, 215, 215, 0},
    {"white", 255, 255, 255, 200, 200, 200},
    {"grey 10", 10, 10, 10, 47, 47, 47},
    {"navy", 0, 0, 80, 0, 0, 255},
    {"mid grey unchanged", 128, 128, 128, 128, 128, 128},
    {"black: the table's Green", 0, 0, 0, 21, 232, 121},
  };
  for (const Case& c : cases)
    for (const bool viaReaper : {false, true})
    {
      FakeReaper reaper;
      // Black becomes 0x1000000 rather than 0, so the flag still marks it as a set colour. Without
      // it the black row would take the channel's 0x102030 instead of Green.
      reaper.track.color = ReaperColor(c.r, c.g, c.b);
      Instance inst;
      ASSERT_EQ(inst.component->initialize(viaReaper ? &reaper : nullptr), kResultOk);
      // The channel context gives another colour; REAPER's wins when it has one.
      inst.SetChannel(u"Drums", 4, viaReaper ? 0xFF102030 : (0xFF000000 | (c.r << 16) | (c.g << 8) | c.b));
      const iplug::IColor a = inst.plugin->ResolveAccentColor(255);
      EXPECT_EQ(a.A, 255) << c.what;
      EXPECT_EQ(a.R, c.er) << c.what << (viaReaper ? " (REAPER)" : " (channel context)");
      EXPECT_EQ(a.G, c.eg) << c.what;
      EXPECT_EQ(a.B, c.eb) << c.what;
      inst.component->terminate();
    }
}

TEST(AccentColor, FallsBackToTheTable)
{
  Instance inst;
  ASSERT_EQ(inst.component->initialize(nullptr), kResultOk);
  auto rgb = [&] {
    const iplug::IColor c = inst.plugin->ResolveAccentColor(128);
    EXPECT_EQ(c.A, 128);
    return std::vector<int>{c.R, c.G, c.B};
  };
  EXPECT_EQ(inst.plugin->LookUpHostTrackColor(), -1);
  EXPECT_EQ(rgb(), (std::vector<int>{21, 232, 121})) << "DAW color without a host colour";
  inst.SetChannel(u"Drums", 4, 0x00FF0000);
  EXPECT_EQ(inst.plugin->LookUpHostTrackColor(), -1) << "no alpha: no colour";
  inst.SetChannel(u"Drums", 4, 0xFFFF0000);
  // A found colour is 0xRRGGBB without its alpha, so it is never negative and cannot be mistaken
  // for the -1 that means none.
  EXPECT_EQ(inst.plugin->LookUpHostTrackColor(), 0xFF0000);
  UlvantoTestAccess::ColorTheme(*inst.plugin).store(kThemeBlue);
  EXPECT_EQ(rgb(), (std::vector<int>{0, 184, 255})) << "another theme ignores the track";
  // The red channel colour is still set here, so Green shows that a bad index goes to the table's
  // default and not to the track.
  UlvantoTestAccess::ColorTheme(*inst.plugin).store(7);
  EXPECT_EQ(rgb(), (std::vector<int>{21, 232, 121})) << "an index beyond the table";
  inst.component->terminate();
}

} // namespace
