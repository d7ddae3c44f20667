// The editor as plughost shows it on a 1920 x 1080 screen, captured to PNG: the
// default look at 1x, 1.5x and 2x, Bypass on, True Peak on and the Red accent, with a
// few pixels checked where a user would look.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/OnScreen.h"

using namespace onscreen;

namespace {

const bool kFullHdScreen = (gScreen = "1920x1080x24", true);

std::string Temp(const std::string& name)
{
  return std::string(ULVANTO_BINARY_DIR) + "/plughost_editor_" + std::to_string(getpid()) + "_" + name;
}

// Runs plughost editor and loads what it saved.
bool Shot(const std::string& name, const std::string& args, Image& image)
{
  const std::string png = Temp(name + ".png");
  // The GL driver goes with the module when plughost unloads it, so a leak checker
  // cannot tell the driver's leftovers from ours: the on-screen tests check the editor's
  // memory in process, with the driver kept.
  const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + std::string(ULVANTO_BINARY_DIR) + "/tools/plughost editor " +
                          ULVANTO_BUNDLE_PATH + " --screenshot " + png + " --seconds 0.5 " + args + " >/dev/null 2>&1";
  const bool ok = std::system(cmd.c_str()) == 0 && image.Load(png);
  std::remove(png.c_str());
  return ok;
}

// A state with the given accent: a default state from plughost with its accent field replaced.
std::string StateWithAccent(int accent)
{
  const std::string path = Temp("accent.state");
  const std::string cmd = std::string(ULVANTO_BINARY_DIR) + "/tools/plughost render " + ULVANTO_BUNDLE_PATH +
                          " --demo 0.1 --out " + Temp("accent.wav") + " --state-out " + path + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0)
    return "";
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(8); // after the tag and the version
  const char bytes[4] = {static_cast<char>(accent), 0, 0, 0};
  f.write(bytes, 4);
  return f ? path : "";
}

// Design points: the Bypass and Width switches' LEDs, an empty spot of the card, the window's
// background, the preset bar's left padding.
constexpr float kBypassLed[2] = {757.5f, 62.f};
constexpr float kWidthLed[2] = {453.7f, 156.f};
constexpr float kCard[2] = {600.f, 320.f};
constexpr float kBackground[2] = {5.f, 40.f};
constexpr float kPresetBar[2] = {5.f, 5.f};

TEST(PlughostEditor, DefaultsAtOneOneAndAHalfAndTwo)
{
  REQUIRE_X();
  for (const float scale : {1.f, 1.5f, 2.f})
  {
    Image image;
    ASSERT_TRUE(Shot("defaults", "--scale " + std::to_string(scale), image)) << scale;
    EXPECT_EQ(image.w, static_cast<int>(880 * scale));
    EXPECT_EQ(image.h, static_cast<int>(382 * scale));
    ExpectNear(image.At(kBackground[0], kBackground[1], scale), 10, 10, 10, "background");
    ExpectNear(image.At(kPresetBar[0], kPresetBar[1], scale), 17, 17, 17, "preset bar");
    ExpectNear(image.At(kCard[0], kCard[1], scale), 20, 20, 20, "card");
    ExpectNear(image.At(kBypassLed[0], kBypassLed[1], scale), 21, 232, 121, "Bypass LED lit in Green");
    ExpectNear(image.At(kWidthLed[0], kWidthLed[1], scale), 21, 232, 121, "Width LED lit, no shade");
  }
}

TEST(PlughostEditor, BypassShadesTheCard)
{
  REQUIRE_X();
  Image image;
  ASSERT_TRUE(Shot("bypass", "--set \"Bypass=on\"", image));
  ExpectNear(image.At(kCard[0], kCard[1], 1.f), 20, 20, 20, "card under the shade");
  // The lit Width LED under the shade: 173/255 of the card's colour over the accent.
  ExpectNear(image.At(kWidthLed[0], kWidthLed[1], 1.f), 20, 88, 52, "Width LED dimmed");
  ExpectNear(image.At(kBypassLed[0], kBypassLed[1], 1.f), 70, 70, 70, "Bypass LED off");
}

TEST(PlughostEditor, TruePeakShowsTheNoteAndTheLatencyWarm)
{
  REQUIRE_X();
  Image image;
  ASSERT_TRUE(Shot("truepeak", "--set \"Limiter True Peak=on\"", image));
  auto any = [&](float l, float t, float r, float b, auto pred) {
    for (float y = t; y < b; ++y)
      for (float x = l; x < r; ++x)
        if (pred(image.At(x, y, 1.f)))
          return true;
    return false;
  };
  EXPECT_TRUE(any(300, 347, 852, 363, [](const IColor& c) { return c.R > 200 && c.G > 110 && c.G < 170 && c.B < 90; }))
    << "the status line in the warm colour";
  EXPECT_TRUE(any(663, 268, 755, 280, [](const IColor& c) { return c.R > 70; })) << "the note is drawn";
}

TEST(PlughostEditor, RedAccent)
{
  REQUIRE_X();
  const std::string state = StateWithAccent(1);
  ASSERT_FALSE(state.empty());
  Image image;
  ASSERT_TRUE(Shot("red", "--state-in " + state, image));
  ExpectNear(image.At(kBypassLed[0], kBypassLed[1], 1.f), 233, 21, 90, "Bypass LED in Red");
  ExpectNear(image.At(kWidthLed[0], kWidthLed[1], 1.f), 233, 21, 90, "Width LED in Red");
  std::remove(state.c_str());
  std::remove(Temp("accent.wav").c_str());
}

} // namespace

// A session of its own for trying the editor by hand may last up to an hour; the check of
// the value comes before the bundle is loaded, so a missing bundle tells the two apart.
TEST(PlughostEditor, SecondsUpToAnHour)
{
  const std::string missing = Temp("no-such.vst3"), png = Temp("seconds.png");
  for (const auto& [seconds, refused] : {std::pair{"240", false}, {"3600", false}, {"3601", true}, {"0", true}})
  {
    const std::string log = Temp("seconds.log");
    const std::string cmd = std::string(ULVANTO_BINARY_DIR) + "/tools/plughost editor " + missing + " --screenshot " +
                            png + " --seconds " + seconds + " >/dev/null 2>" + log;
    EXPECT_NE(std::system(cmd.c_str()), 0) << seconds;
    std::ifstream f(log);
    const std::string err((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(err.find("bad value after --seconds") != std::string::npos, refused) << seconds << ": " << err;
    std::remove(log.c_str());
  }
}
