// The plug-in's editor as its layout builds it, on the recording back end: every
// control in drawing order with its rectangle and tag, the shades and the note that
// follow the parameters, the logo, and a rebuild that waits for an open field or drag.
#include <map>
#include <string>

#include "EditorFixture.h"
#include "support/UlvantoTestAccess.h"
#include "plugin/editor/EditorBindings.h"
#include "editor/EditorStyle.h"
#include "editor/controls/RingKnobControl.h"
#include "editor/controls/LoudnessPill.h"
#include "editor/controls/Switches.h"
#include "editor/controls/TypedValueControls.h"
#include "framework/graphics/IControls.h"
#include "framework/graphics/IPopupMenu.h"
#include "framework/graphics/ISVGControl.h"
#include "support/ChannelInfo.h"

using namespace iplug;
using editortest::EditorFixture;

namespace {

struct Row
{
  IRECT rect;
  int tag = kNoTag;
  const char* group = "";
};

// The layout's rows in drawing order; the settings holder, update pill and preset
// bar (between the Bypass switch and the logo) come with the preset bar.
const Row kRows[] = {
  {{14, 96, 866, 328}},                  // card
  {{30, 112, 170, 136}},                 // IN
  {{20, 142, 90, 322}, kCtrlTagMeterIn}, // IN meter
  {{86, 214, 146, 274}},
  {{66, 279, 166, 295}},
  {{76, 294, 156, 308}},  // GAIN
  {{156, 108, 157, 316}}, // divider
  {{172, 112, 312, 136}}, // GLUE & EQ
  {{168, 166, 276, 274}},
  {{172, 279, 272, 295}},
  {{182, 294, 262, 308}},         // AMOUNT
  {{221.25f, 160, 222.75f, 165}}, // tick
  {{272, 152, 302, 164}},
  {{272, 182, 302, 194}},
  {{272, 212, 302, 224}},
  {{272, 272, 302, 284}},
  {{298, 142, 332, 322}, kCtrlTagGlueLowGr},
  {{302, 116, 326, 140}},
  {{292, 141, 336, 153}},
  {{342, 142, 376, 322}, kCtrlTagGlueMidGr},
  {{346, 116, 370, 140}},
  {{336, 141, 380, 153}},
  {{386, 142, 420, 322}, kCtrlTagGlueHighGr},
  {{390, 116, 414, 140}},
  {{380, 141, 424, 153}},
  {{428, 108, 429, 316}}, // divider
  {{444, 112, 584, 136}}, // WIDTH
  {{444, 144, 530, 168}}, // Width Active
  {{444, 172, 548, 308}, kCtrlTagWidthReadout},
  {{548, 108, 549, 316}}, // divider
  {{565, 112, 705, 136}}, // LIMITER
  {{758, 113, 844, 137}}, // Limiter Active
  {{581, 148, 641, 208}},
  {{561, 214, 661, 230}},
  {{571, 232, 651, 246}}, // THRESHOLD
  {{679, 148, 739, 208}},
  {{659, 214, 759, 230}},
  {{669, 232, 749, 246}}, // CEILING
  {{644, 164, 676, 192}}, // link lock
  {{565, 284, 657, 308}}, // TRUE PEAK
  {{663, 284, 755, 308}, kCtrlTagHiQuality},
  {{663, 268, 755, 280}, kCtrlTagHeldByTruePeak},
  {{746, 144, 776, 156}},
  {{746, 169.25f, 776, 181.25f}},
  {{746, 194.5f, 776, 206.5f}},
  {{746, 245, 776, 257}},
  {{772, 142, 806, 282}, kCtrlTagLimiterGr},
  {{796, 142, 862, 282}, kCtrlTagMeterOut},
  {{429, 172, 548, 328}, kNoTag, "width-shade"},
  {{549, 142, 800, 328}, kNoTag, "limiter-shade"},
  {{772, 284, 852, 308}, kCtrlTagLoudness},
  {{14, 96, 866, 328}, kNoTag, "bypass-shade"},
  {{28, 48, 523, 82}, kCtrlTagTitle},
  {{533, 47, 736, 77}, kCtrlTagLevelMatch},
  {{746, 47, 852, 77}},      // Bypass
  {{0, 0, 0, 0}},            // settings menu holder
  {{363, 47, 523, 77}},      // update pill
  {{0, 0, 880, 32}},         // preset bar
  {{28, 344, 135.39f, 366}}, // logo
  {{300, 347, 852, 363}, kCtrlTagStatus},
  {{866, 368, 878, 380}}, // corner
};

class Layout : public EditorFixture
{
protected:
  IControl* Find(const char* group) const
  {
    for (int i = 0; i < g->NControls(); ++i)
      if (g->GetControl(i)->GetGroup() == group)
        return g->GetControl(i);
    return nullptr;
  }
  int IndexOf(const IControl* c) const
  {
    for (int i = 0; i < g->NControls(); ++i)
      if (g->GetControl(i) == c)
        return i;
    return -1;
  }
  void Host(int idx, double normalized)
  {
    static_cast<Steinberg::Vst::IEditController*>(plug.get())
      ->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(idx), normalized);
  }
  std::map<std::string, bool> Visible() const
  {
    std::map<std::string, bool> v;
    for (const char* group : {"width-shade", "limiter-shade", "bypass-shade"})
      v[group] = !Find(group)->IsHidden();
    v["note"] = !g->GetControlWithTag(kCtrlTagHeldByTruePeak)->IsHidden();
    return v;
  }
};

TEST_F(Layout, EveryControlInDrawingOrderWithItsRectangleAndTag)
{
  OpenPluginEditor();
  static_assert(std::size(kRows) == 61);
  ASSERT_EQ(g->NControls(), 1 + static_cast<int>(std::size(kRows)));
  EXPECT_EQ(g->GetControl(0), g->GetBackgroundControl());
  std::map<int, int> tags;
  for (int i = 1; i < g->NControls(); ++i)
  {
    const IControl* c = g->GetControl(i);
    const Row& row = kRows[i - 1];
    const IRECT& r = c->GetRECT();
    EXPECT_NEAR(r.L, row.rect.L, 0.01f) << "control " << i;
    EXPECT_NEAR(r.T, row.rect.T, 0.01f) << "control " << i;
    EXPECT_NEAR(r.R, row.rect.R, 0.01f) << "control " << i;
    EXPECT_NEAR(r.B, row.rect.B, 0.01f) << "control " << i;
    EXPECT_EQ(c->GetTag(), row.tag) << "control " << i;
    EXPECT_EQ(c->GetGroup(), row.group) << "control " << i;
    ++tags[c->GetTag()];
  }
  for (int tag = 0; tag < kNumCtrlTags; ++tag)
    EXPECT_EQ(tags[tag], 1) << "tag " << tag;

  // The logo is our SVG, 22 px high at its own aspect; the title the fallback text.
  EXPECT_NE(dynamic_cast<ISVGControl*>(g->GetControl(g->NControls() - 3)), nullptr);
  auto* title = dynamic_cast<ITextControl*>(g->GetControlWithTag(kCtrlTagTitle));
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->GetStr(), "ULVANTO");
  // Marks centred where their bars show 0, 3, 6 and 12 dB of reduction.
  const float glue[] = {158.f, 188.f, 218.f, 278.f}, limiter[] = {150.f, 175.25f, 200.5f, 251.f};
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_FLOAT_EQ(g->GetControl(13 + i)->GetRECT().MH(), glue[i]);
    EXPECT_FLOAT_EQ(g->GetControl(43 + i)->GetRECT().MH(), limiter[i]);
    EXPECT_STREQ(dynamic_cast<ITextControl*>(g->GetControl(13 + i))->GetStr(), i == 0   ? "0"
                                                                               : i == 1 ? "\u22123"
                                                                               : i == 2 ? "\u22126"
                                                                                        : "\u221212");
  }
  // The shades and the note let clicks through.
  for (const char* group : {"width-shade", "limiter-shade", "bypass-shade"})
    EXPECT_TRUE(Find(group)->GetIgnoreMouse()) << group;
}

TEST_F(Layout, ShadesAndNoteFollowTheirParametersAtOpeningAndAfter)
{
  struct Case
  {
    bool bypass, width, limiter, truePeak;
  };
  const Case cases[] = {{false, true, true, false},
                        {true, true, true, false},
                        {false, false, true, false},
                        {false, true, false, true},
                        {true, false, false, true}};
  for (const Case& c : cases)
  {
    const std::map<std::string, bool> expected = {
      {"bypass-shade", c.bypass}, {"width-shade", !c.width}, {"limiter-shade", !c.limiter}, {"note", c.truePeak}};
    Set(kBypass, c.bypass);
    Set(kWidthActive, c.width);
    Set(kLimiterActive, c.limiter);
    Set(kLimiterTruePeak, c.truePeak);
    OpenPluginEditor();
    EXPECT_EQ(Visible(), expected) << "at opening";
    // Back to the defaults from the host, then to the case again.
    Host(kBypass, 0.0);
    Host(kWidthActive, 1.0);
    Host(kLimiterActive, 1.0);
    Host(kLimiterTruePeak, 0.0);
    EXPECT_EQ(Visible(),
              (std::map<std::string, bool>{
                {"bypass-shade", false}, {"width-shade", false}, {"limiter-shade", false}, {"note", false}}));
    Host(kBypass, c.bypass);
    Host(kWidthActive, c.width);
    Host(kLimiterActive, c.limiter);
    Host(kLimiterTruePeak, c.truePeak);
    EXPECT_EQ(Visible(), expected) << "from the host";
  }
}

TEST_F(Layout, AClickUnderAVisibleShadeReachesTheKnob)
{
  Set(kBypass, 1.0);
  Set(kLimiterActive, 0.0);
  OpenPluginEditor();
  ASSERT_FALSE(Find("bypass-shade")->IsHidden());
  t += 10.0;
  g->OnMouseDown(611.f, 178.f, IMouseMod(true), t);
  g->OnMouseMove(611.f, 168.f, IMouseMod(true));
  g->OnMouseUp(611.f, 168.f, IMouseMod(true));
  ASSERT_FALSE(handler.edits.empty());
  EXPECT_EQ(handler.edits.front().kind, 'b');
  EXPECT_EQ(handler.edits.front().id, static_cast<Steinberg::Vst::ParamID>(kLimiterThreshold));
  EXPECT_GT(Value(kLimiterThreshold), -30.0);
  EXPECT_EQ(handler.edits.back().kind, 'e');
}

// Each knob of the editor drags with its gearing: a quarter of its travel for a
// vertical drag of half its width, ten times finer with Shift.
TEST_F(Layout, KnobsDragWithTheirGearing)
{
  const int knobs[] = {kGain, kAmount, kEqLow, kEqMid, kEqHigh, kLimiterThreshold, kLimiterCeiling};
  for (int idx : knobs)
    plug->GetParam(idx)->SetNormalized(0.5);
  OpenPluginEditor();
  for (int idx : knobs)
    for (bool fine : {false, true})
    {
      SCOPED_TRACE(testing::Message() << "parameter " << idx << (fine ? " with Shift" : ""));
      orvessa::controls::RingKnobControl* knob = nullptr;
      g->ForControlWithParam(idx, [&](IControl* c) {
        if (auto* k = dynamic_cast<orvessa::controls::RingKnobControl*>(c))
          knob = k;
      });
      ASSERT_NE(knob, nullptr);
      const float x = knob->GetWidgetBounds().MW(), y = knob->GetWidgetBounds().MH();
      const double before = knob->GetValue();
      const IMouseMod mod(true, false, fine);
      handler.edits.clear();
      t += 10.0;
      g->OnMouseDown(x, y, mod, t);
      g->OnMouseMove(x, y - 6.f, mod);
      g->OnMouseUp(x, y - 6.f, mod);
      const double moved = 6.0 / (0.5 * knob->GetRECT().W()) / (fine ? 40.0 : 4.0);
      EXPECT_NEAR(knob->GetValue() - before, moved, 1e-9);
      ASSERT_FALSE(handler.edits.empty());
      EXPECT_EQ(handler.edits.front().kind, 'b');
      EXPECT_EQ(handler.edits.back().kind, 'e');
    }
}

TEST_F(Layout, TheLinkRemembersTheValuesShown)
{
  Set(kLimiterThreshold, -7.0);
  Set(kLimiterCeiling, -3.5);
  OpenPluginEditor();
  EXPECT_DOUBLE_EQ(UlvantoTestAccess::LinkThreshold(*plug), -7.0);
  EXPECT_DOUBLE_EQ(UlvantoTestAccess::LinkCeiling(*plug), -3.5);
}

// The accent is baked into a pass: a new one reaches the controls through a rebuild.
TEST_F(Layout, AccentChangesRebuildAtTheNextTickButNotUnderAFieldADragOrAMenu)
{
  auto* vst = static_cast<Steinberg::Vst::ChannelContext::IInfoListener*>(plug.get());
  auto channel = [&](int64_t argb) {
    testsupport::ChannelInfo info(u"Bass", 3, argb);
    vst->setChannelContextInfos(&info);
  };
  auto bypassLed = [&] {
    for (int i = 0; i < g->NControls(); ++i)
      if (auto* p = dynamic_cast<orvessa::controls::PillToggleControl*>(g->GetControl(i));
          p && p->GetParamIdx() == kBypass)
        return p->mLedOn;
    return IColor();
  };
  channel(0xFF0000FF);
  OpenPluginEditor();
  int builds = 0;
  plug->mLayoutFunc = [layout = plug->mLayoutFunc, &builds](IGraphics* graphics) {
    ++builds;
    layout(graphics);
  };
  plug->OnIdleTick();
  EXPECT_EQ(bypassLed(), IColor(255, 0, 0, 255)) << "DAW color: the track's blue";
  builds = 0;
  plug->OnIdleTick();
  EXPECT_EQ(builds, 0) << "an unchanged colour rebuilds nothing";

  // A new track colour while a typed value's field is open: no rebuild until it closes.
  channel(0xFFFFFF00);
  auto* caption = dynamic_cast<orvessa::controls::typed_value::TypedCaptionControl*>(g->GetControl(6));
  ASSERT_NE(caption, nullptr);
  Click(caption->GetRECT().MW(), caption->GetRECT().MH());
  ASSERT_EQ(g->GetControlInTextEntry(), caption);
  plug->OnIdleTick();
  plug->OnIdleTick();
  EXPECT_EQ(builds, 0);
  g->OnKeyDown(0.f, 0.f, IKeyPress("", kVK_ESCAPE));
  ASSERT_EQ(g->GetControlInTextEntry(), nullptr);
  plug->OnIdleTick();
  plug->OnIdleTick();
  EXPECT_EQ(builds, 1);
  EXPECT_STREQ(dynamic_cast<const ITextControl*>(g->GetControlWithTag(kCtrlTagTitle))->GetStr(), "#3: Bass");
  EXPECT_EQ(bypassLed(), IColor(255, 215, 215, 0)) << "yellow kept within the luma range";

  // Held by a drag: the same.
  UlvantoTestAccess::ColorTheme(*plug).store(kThemeRed);
  UlvantoTestAccess::RelayoutRequested(*plug).store(true);
  t += 10.0;
  g->OnMouseDown(611.f, 178.f, IMouseMod(true), t);
  plug->OnIdleTick();
  EXPECT_EQ(builds, 1);
  g->OnMouseUp(611.f, 178.f, IMouseMod(true));
  plug->OnIdleTick();
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(bypassLed(), IColor(255, 233, 21, 90));
  auto* levelMatch = dynamic_cast<orvessa::controls::LevelMatchControl*>(g->GetControlWithTag(kCtrlTagLevelMatch));
  EXPECT_EQ(levelMatch->mOnColor, IColor(255, 255, 157, 46)) << "Level Match keeps its warm colour";

  // Ticks of the host's timer inside a message box's own event loop: the same.
  UlvantoTestAccess::ColorTheme(*plug).store(kThemeOrange);
  UlvantoTestAccess::RelayoutRequested(*plug).store(true);
  g->SetMessageBoxHandler([&](const char*, const char*, EMsgBoxType) {
    plug->OnIdleTick();
    EXPECT_EQ(builds, 2) << "no rebuild under the box";
    return kOK;
  });
  EXPECT_EQ(g->ShowMessageBox("Replace?", "Save preset", kMB_YESNO), kOK);
  plug->OnIdleTick();
  EXPECT_EQ(builds, 3);

  // The box of an editor the host removed (this one opened meanwhile) still runs its
  // loop: no rebuild under it either, though this editor has no box of its own.
  UlvantoTestAccess::ColorTheme(*plug).store(kThemeRed);
  UlvantoTestAccess::RelayoutRequested(*plug).store(true);
  plug->mMessageBoxFunc = [&](const char*, const char*, EMsgBoxType) {
    plug->OnIdleTick();
    EXPECT_EQ(builds, 3) << "rebuilt under another editor's box";
    return kYES;
  };
  EXPECT_EQ(plug->ShowPresetMessage("Replace?", "Save preset", kMB_YESNO), kYES);
  plug->mMessageBoxFunc = nullptr;
  plug->OnIdleTick();
  EXPECT_EQ(builds, 4);

  // An open popup menu: its control would die under it, so the rebuild waits for it to close.
  UlvantoTestAccess::ColorTheme(*plug).store(kThemeBlue);
  UlvantoTestAccess::RelayoutRequested(*plug).store(true);
  IPopupMenu menu;
  menu.AddItem("One");
  g->CreatePopupMenu(*g->GetControlWithTag(kCtrlTagTitle), menu, IRECT(10, 10, 20, 20));
  ASSERT_TRUE(g->IsPopupMenuOpen());
  plug->OnIdleTick();
  EXPECT_EQ(builds, 4) << "no rebuild under a menu";
  g->OnKeyDown(0.f, 0.f, IKeyPress(nullptr, kVK_ESCAPE));
  ASSERT_FALSE(g->IsPopupMenuOpen());
  plug->OnIdleTick();
  EXPECT_EQ(builds, 5);

  // Under another theme the track colour is not watched.
  channel(0xFF00FF00);
  plug->OnIdleTick();
  plug->OnIdleTick();
  EXPECT_EQ(builds, 5);
}

// A host track name too long for the title is cut at a character and ends in "…",
// to the width left free: the title's own, or up to 10 px left of the update pill.
TEST_F(Layout, ALongTrackTitleEndsInAnEllipsisWhereItsRoomEnds)
{
  OpenPluginEditor();
  auto* title = dynamic_cast<ITextControl*>(g->GetControlWithTag(kCtrlTagTitle));
  ASSERT_NE(title, nullptr);
  auto* vst = static_cast<Steinberg::Vst::ChannelContext::IInfoListener*>(plug.get());
  const std::string ellipsis = "\u2026";
  auto width = [&](const std::string& s) {
    IRECT r;
    return g->MeasureText(title->GetText(), s.c_str(), r);
  };
  struct Case
  {
    const char* what;
    std::u16string name;
    bool cut; // at the full width; every name is cut beside the pill
  };
  const Case cases[] = {
    {"short", u"Bass", false},
    {"ASCII words", u"Lead vocal double, left side, through the long hall reverb and the tape echo", true},
    {"accents and CJK",
     u"M\u00e4sterung \u2013 \u65e5\u672c\u8a9e \u00dcberlagerung \u00c4rger \u00d6ffnung \u00c9clair "
     u"\u00e9\u00e8\u00ea\u00eb\u00e4\u00f6\u00fc \u65e5\u672c\u8a9e",
     true},
    {"one long word", u"Supercalifragilisticexpialidocious_Supercalifragilisticexpialidocious", true},
  };
  struct Room
  {
    const char* what;
    IRECT pill; // empty: no update on offer
    float right;
  };
  const Room rooms[] = {{"no pill", IRECT(), 523.f}, {"beside the pill", IRECT(363, 47, 523, 77), 353.f}};
  for (const Room& room : rooms)
    for (const Case& c : cases)
    {
      SCOPED_TRACE(testing::Message() << c.what << ", " << room.what);
      testsupport::ChannelInfo info(c.name, 3, 0);
      vst->setChannelContextInfos(&info);
      plug->OnIdleTick();
      PlaceTitleBesideUpdatePill{*plug, kCtrlTagTitle}(room.pill);
      ASSERT_EQ(title->GetRECT(), IRECT(28, 48, room.right, 82));
      const std::string full = title->GetStr();
      const float room_w = room.right - 28.f;
      const auto texts = Only(Drawn(title), "DrawText");
      ASSERT_EQ(texts.size(), 1u);
      const std::string& shown = texts[0].text;
      EXPECT_LE(width(shown), room_w);
      if (width(full) <= room_w)
      {
        EXPECT_FALSE(c.cut && room.pill.W() == 0.f) << "the case should need cutting";
        EXPECT_EQ(shown, full);
        continue;
      }
      EXPECT_TRUE(c.cut || room.pill.W() > 0.f) << "a short name was cut";
      // The longest start of the title, at a character boundary, that fits with "…".
      ASSERT_GT(shown.size(), ellipsis.size());
      ASSERT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
      const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
      ASSERT_EQ(full.compare(0, kept.size(), kept), 0) << shown;
      ASSERT_LT(kept.size(), full.size());
      EXPECT_NE(static_cast<unsigned char>(full[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
      size_t next = kept.size() + 1;
      while (next < full.size() && (static_cast<unsigned char>(full[next]) & 0xC0) == 0x80)
        ++next;
      EXPECT_GT(width(full.substr(0, next) + ellipsis), room_w) << "one more character would have fitted";
    }
}

} // namespace
