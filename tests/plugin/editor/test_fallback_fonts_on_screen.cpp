// Names in other scripts drawn for real under Xvfb: CJK and symbols, which the
// embedded fonts lack, come from the system's faces instead of the missing-glyph
// box. Run a second time with an empty font configuration (no face on the
// system): the editor draws as before and nothing fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "plugin/Ulvanto.h"
#include "framework/graphics/IControls.h"
#include "framework/graphics/IGraphicsNanoVG.h"
#include "framework/graphics/OnScreen.h"
#include "framework/platform/SystemFonts.h"
#include "support/ChannelInfo.h"

using namespace iplug;
using namespace onscreen;

namespace {

constexpr float kCell = 48.f;
const IColor kBackground(255, 10, 10, 10);

// Pixels of two cells whose brightness differs clearly.
int CellDifference(const Image& img, int a, int row, int b, float scale)
{
  int n = 0;
  for (float y = 0.f; y < kCell; y += 1.f / scale)
    for (float x = 0.f; x < kCell; x += 1.f / scale)
    {
      const float top = 10.f + kCell * static_cast<float>(row) + y;
      const IColor p = img.At(10.f + kCell * static_cast<float>(a) + x, top, scale);
      const IColor q = img.At(10.f + kCell * static_cast<float>(b) + x, top, scale);
      if (std::abs(p.R - q.R) > 64)
        ++n;
    }
  return n;
}

TEST(FallbackFontsOnScreen, CjkAndSymbolsDrawTheirGlyphsInBothFonts)
{
  REQUIRE_X();
  const bool noFaces = std::getenv("ULVANTO_TEST_NO_SYSTEM_FONTS") != nullptr; // the empty configuration
  const auto& faces = platform::FallbackFontFaces();
  if (noFaces)
    EXPECT_TRUE(faces.empty());
  else if (faces.empty())
    GTEST_SKIP() << "no fallback font on this system (apt-get install fonts-noto-core fonts-noto-cjk)";
  // First the cell that no face draws (the last private-use character): the missing-glyph box.
  const char* cells[] = {"\U0010FFFD", "\u65e5", "\u672c", "\u8a9e", "\u2713", "\u00e4"};
  const char* fonts[] = {"Roboto-Regular", "RobotoCondensed-Bold"};
  HostWindow host(1000, 400);
  ASSERT_NE(host.display, nullptr);
  for (const float scale : {1.f, 2.f})
  {
    SCOPED_TRACE(testing::Message() << scale << "x");
    Ulvanto plug(InstanceInfo{});
    IGraphicsNanoVG g(plug, 440, 180, 60, scale);
    ASSERT_TRUE(g.OpenWindow(host.Parent()));
    plug.SetUI(&g);
    g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
    g.AttachPanelBackground(kBackground);
    for (int row = 0; row < 2; ++row)
      for (int i = 0; i < 6; ++i)
      {
        const float x = 10.f + kCell * static_cast<float>(i), y = 10.f + kCell * static_cast<float>(row);
        g.AttachControl(new ITextControl(IRECT(x, y, x + kCell, y + kCell), cells[i],
                                         IText(28.f, IColor(255, 250, 250, 250), fonts[row])));
      }
    g.AttachControl(new ITextControl(IRECT(10, 120, 430, 170), "M\u00e4sterung \u2013 \u65e5\u672c\u8a9e \u2713",
                                     IText(28.f, IColor(255, 250, 250, 250), "Roboto-Regular", EAlign::Near)));
    const std::string path = TempPng(noFaces ? (scale == 1.f ? "fallback_none_1x.png" : "fallback_none_2x.png")
                                             : (scale == 1.f ? "fallback_1x.png" : "fallback_2x.png"));
    ASSERT_TRUE(g.SaveScreenshot(path.c_str()));
    Image img;
    ASSERT_TRUE(img.Load(path));
    for (int row = 0; row < 2; ++row)
    {
      SCOPED_TRACE(fonts[row]);
      EXPECT_GT(CellDifference(img, 5, row, 0, scale), 20) << "ä is Roboto's own";
      for (int i = 1; i < 5; ++i)
      {
        SCOPED_TRACE(cells[i]);
        const int differs = CellDifference(img, i, row, 0, scale);
        if (noFaces)
          EXPECT_LE(differs, 4) << "with no face on the system the box stays";
        else
          EXPECT_GT(differs, 20) << "drawn as the missing-glyph box";
      }
    }
    plug.SetUI(nullptr);
    g.CloseWindow();
  }
}

// The plug-in's whole editor with a preset named in three scripts and a host track
// name too long for the title, at 1x and 2x, saved for a look.
TEST(FallbackFontsOnScreen, TheEditorWithALongTitleAndAPresetNamedInOtherScripts)
{
  REQUIRE_X();
  const std::string name = "M\u00e4sterung \u2013 \u65e5\u672c\u8a9e \u2713";
  const bool noFaces = std::getenv("ULVANTO_TEST_NO_SYSTEM_FONTS") != nullptr;
  HostWindow host(1760, 764);
  ASSERT_NE(host.display, nullptr);
  for (const float scale : {1.f, 2.f})
  {
    SCOPED_TRACE(testing::Message() << scale << "x");
    Ulvanto plug(InstanceInfo{});
    plug.SaveUserPreset(name, false);
    ASSERT_EQ(plug.CurrentPresetName(), name);
    testsupport::ChannelInfo track(u"Lead vocal double \u2013 left, through the long hall and the tape echo", 12, 0);
    static_cast<Steinberg::Vst::ChannelContext::IInfoListener*>(&plug)->setChannelContextInfos(&track);
    plug.OnIdleTick();
    IGraphicsNanoVG g(plug, 880, 382, 60, scale);
    ASSERT_TRUE(g.OpenWindow(host.Parent()));
    plug.SetUI(&g);
    plug.mParamToUIFunc = [&g](int idx, double n) { g.SetControlValueFromDelegate(idx, n); };
    plug.mLayoutFunc(&g);
    plug.OnUIOpen();
    const std::string path = TempPng(noFaces ? (scale == 1.f ? "editor_names_none_1x.png" : "editor_names_none_2x.png")
                                             : (scale == 1.f ? "editor_names_1x.png" : "editor_names_2x.png"));
    EXPECT_TRUE(g.SaveScreenshot(path.c_str()));
    Image img;
    ASSERT_TRUE(img.Load(path));
    EXPECT_EQ(img.w, static_cast<int>(880.f * scale));
    plug.mParamToUIFunc = nullptr;
    plug.SetUI(nullptr);
    g.CloseWindow();
  }
}

} // namespace
