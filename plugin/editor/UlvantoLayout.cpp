// The editor's layout: every control of one editor pass, in drawing order.
#include "plugin/editor/UlvantoLayout.h"

#include <cstdio>
#include <string>

#include "editor/EditorStyle.h"
#include "plugin/editor/HeaderControls.h"
#include "editor/controls/CornerScaleControl.h"
#include "editor/controls/LevelMeters.h"
#include "editor/controls/LoudnessPill.h"
#include "plugin/editor/PluginReadouts.h"
#include "editor/controls/RingKnobControl.h"
#include "editor/controls/Switches.h"
#include "editor/controls/TypedValueControls.h"
#include "plugin/Ulvanto.h"
#include "framework/graphics/IControls.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/ISVGControl.h"

using namespace iplug;
using namespace orvessa::controls;
using namespace orvessa::controls::limiter_panel;

namespace {

// Section content sits below the preset bar by this much.
constexpr float kBelowPresetBar = 32.f;
// Used for both the card and the bypass shade, so the shade always covers the card exactly.
constexpr IRECT kCardRect{14.f, 96.f, 866.f, 328.f};

bool On(const Ulvanto& plugin, int idx) { return plugin.GetParam(idx)->Value() >= 0.5; }

// Attaches one section's controls with the styles of this pass.
class MainPanel
{
public:
  // The knob style is derived from the accent once and shared by the knobs of this pass, so a new
  // accent needs a new panel.
  MainPanel(Ulvanto& plugin, IGraphics& g, const IColor& accent)
      : mPlugin(plugin), mG(g), mAccent(accent), mKnobStyle(MakeKnobStyle(accent))
  {
  }

  // Returns the control with its own type, so a caller can still set fields after attaching, as
  // Build does with the Hi-Quality pill's mHeldFunc. The graphics owns it from here on.
  template <class C> C* Attach(C* control, int tag = kNoTag, const char* group = "")
  {
    mG.AttachControl(control, tag, group);
    return control;
  }

  void AddSectionHeader(float x, const char* text)
  {
    Attach(
      new ITextControl(IRECT(x, 112.f, x + 140.f, 136.f), text, mStyles.sectionHeader, EditorPalette::kTransparent));
  }

  void AddSectionDivider(float x)
  {
    Attach(new IPanelControl(IRECT(x, 108.f, x + 1.f, 316.f), EditorPalette::kDivider, false));
  }

  // The shade ignores the mouse, so the controls beneath it can still be used. The group name must
  // match the one ShowParamInEditor uses, or the shade would keep the state it was built with.
  void AddShade(const IRECT& rect, const char* group, bool visible)
  {
    auto* shade = new IPanelControl(rect, EditorPalette::kShade, false);
    shade->SetIgnoreMouse(true);
    Attach(shade, kNoTag, group);
    shade->Hide(!visible);
  }

  // The y arguments are not final positions: the knob moves down by kBelowPresetBar, the name by
  // 24 and the value by 25. GAIN with centre 116, 212 and diameter 60 gets a knob from 86, 214 to
  // 146, 274, its name at y 279 to 295 and its value at 294 to 308.
  void AddKnobGroup(int param, float cx, float cy, float diameter, float labelY, float valueY, const char* name)
  {
    const float r = diameter / 2.f;
    AddKnob(IRECT(cx - r, cy - r + kBelowPresetBar, cx + r, cy + r + kBelowPresetBar), param, -135.f);
    Attach(new ITextControl(IRECT(cx - 50.f, labelY + 24.f, cx + 50.f, labelY + 40.f), name, mStyles.knobName,
                            EditorPalette::kTransparent));
    Attach(new typed_value::TypedCaptionControl(IRECT(cx - 40.f, valueY + 25.f, cx + 40.f, valueY + 39.f), param,
                                                mStyles.knobValue, mStyles.valueEntry));
  }

  void AddKnob(const IRECT& rect, int param, float anchorAngle)
  {
    Attach(new RingKnobControl(rect, param, mKnobStyle.WithWidgetFrac(0.92f), anchorAngle, EditorPalette::kKnobRing));
  }

  // 0, −3, −6 and −12 dB of reduction beside a 12 dB meter bar of barHeight pixels.
  void AddScaleMarks(float left, float zeroY, float barHeight)
  {
    for (const int v : {0, 3, 6, 12})
    {
      // zeroY is the top of the bar less 32, because the text box is centred on y + 32. For the
      // glue bars 126 stands for a top at 158, and with a height of 120 the 6 dB mark is centred
      // at 218, halfway down the bar. The limiter's 118 and 101 match its bar from 150 to 251 in
      // the same way.
      const float y = zeroY + barHeight * static_cast<float>(v) / 12.f;
      char text[16];
      // The minus sign takes three bytes in UTF-8, so the longest mark needs six bytes with its
      // terminator and fits the buffer.
      std::snprintf(text, sizeof text, v == 0 ? "0" : "\u2212%d", v);
      Attach(new ITextControl(IRECT(left, y + 26.f, left + 30.f, y + 38.f), text, mStyles.marks,
                              EditorPalette::kTransparent));
    }
  }

  // The tag is the low band's plus the band index, so the tags for low, mid and high must be
  // consecutive and in that order; IdleEditorReadouts looks them up by their own names.
  void AddGlueBand(int band, float left, int eqParam, const char* caption)
  {
    Attach(new ReductionMeterControl(IRECT(left, 142.f, left + 34.f, 322.f),
                                     IRECT(left + 10.f, 158.f, left + 22.f, 278.f), mStyles.meterCaption,
                                     mStyles.meterValue, ReductionMeterConfig{caption, 1.f, 3.f, mAccent}),
           kCtrlTagGlueLowGr + band);
    AddKnob(IRECT(left + 4.f, 116.f, left + 28.f, 140.f), eqParam, 0.f);
    Attach(new typed_value::EqValueControl(IRECT(left - 6.f, 141.f, left + 38.f, 153.f), eqParam, mStyles.knobValue,
                                           mStyles.valueEntry));
  }

  PillToggleControl* AddSectionPill(const IRECT& rect, int param, const char* offText, const char* onText,
                                    int tag = kNoTag)
  {
    return Attach(new PillToggleControl(rect, param, offText, onText, mStyles.sectionPill, 1.f, mAccent, false), tag);
  }

  void Build();

private:
  Ulvanto& mPlugin;
  IGraphics& mG;
  IColor mAccent;
  EditorTextStyles mStyles;
  IVStyle mKnobStyle;
};

void MainPanel::Build()
{
  // Common settings for both level meters. Each meter works on a copy, so the target band set for
  // IN doesn't show up on OUT.
  OutputMeterConfig meter;
  meter.rangeDb = 36.f;
  meter.ticksDb = {0, -12, -24, -36};
  meter.showRms = true;
  OutputMeterConfig inMeter = meter;
  inMeter.caption = "IN";
  inMeter.bandFunc = GetInputTargetBand{mPlugin};

  // IN
  AddSectionHeader(30.f, "IN");
  Attach(new OutputMeterControl(IRECT(20.f, 142.f, 90.f, 322.f), IRECT(54.f, 150.f, 68.f, 278.f), mAccent,
                                mStyles.meterCaption, mStyles.meterValue, mStyles.marks, inMeter),
         kCtrlTagMeterIn);
  AddKnobGroup(kGain, 116.f, 212.f, 60.f, 255.f, 269.f, "GAIN");
  AddSectionDivider(156.f);

  // GLUE & EQ
  AddSectionHeader(172.f, "GLUE & EQ");
  AddKnobGroup(kAmount, 222.f, 188.f, 108.f, 255.f, 269.f, "AMOUNT");
  Attach(new IPanelControl(IRECT(221.25f, 160.f, 222.75f, 165.f), EditorPalette::kTick, false));
  AddScaleMarks(272.f, 126.f, 120.f);
  // The bands stand 44 apart, exactly the width of the EQ value field (left - 6 to left + 38), so
  // neighbouring fields touch without overlapping.
  AddGlueBand(0, 298.f, kEqLow, "LOW");
  AddGlueBand(1, 342.f, kEqMid, "MID");
  AddGlueBand(2, 386.f, kEqHigh, "HIGH");
  AddSectionDivider(428.f);

  // WIDTH
  AddSectionHeader(444.f, "WIDTH");
  AddSectionPill(IRECT(444.f, 144.f, 530.f, 168.f), kWidthActive, "BYPASSED", "ACTIVE");
  // The text styles are set before attaching. The channel-count function serves the idle tick too,
  // which polls it to repaint the readout when the count changes.
  auto* width = new WidthReadoutControl(IRECT(444.f, 172.f, 548.f, 308.f), mAccent, GetSideLiftDb{mPlugin},
                                        GetChannelCount{mPlugin});
  width->mHeaderText = mStyles.widthHeader;
  width->mValueText = mStyles.widthValue;
  width->mFooterText = mStyles.knobValue;
  width->mMonoText = mStyles.widthMono;
  Attach(width, kCtrlTagWidthReadout);
  AddSectionDivider(548.f);

  // LIMITER
  AddSectionHeader(565.f, "LIMITER");
  AddSectionPill(IRECT(758.f, 113.f, 844.f, 137.f), kLimiterActive, "BYPASSED", "ACTIVE");
  AddKnobGroup(kLimiterThreshold, 611.f, 146.f, 60.f, 190.f, 207.f, "THRESHOLD");
  AddKnobGroup(kLimiterCeiling, 709.f, 146.f, 60.f, 190.f, 207.f, "CEILING");
  Attach(new LinkLockControl(IRECT(644.f, 164.f, 676.f, 192.f), kLimiterLink, mAccent));
  // The link measures its next move from the values shown.
  mPlugin.RememberLimiterLinkPair();
  AddSectionPill(IRECT(565.f, 284.f, 657.f, 308.f), kLimiterTruePeak, "TRUE PEAK", "TRUE PEAK");
  // The tag lets ShowParamInEditor repaint this pill when True Peak changes.
  AddSectionPill(IRECT(663.f, 284.f, 755.f, 308.f), kLimiterHiQuality, "HI-QUALITY", "HI-QUALITY", kCtrlTagHiQuality)
    ->mHeldFunc = IsTruePeakOn{mPlugin};
  auto* note =
    new ITextControl(IRECT(663.f, 268.f, 755.f, 280.f), "held by TRUE PEAK", mStyles.note, EditorPalette::kTransparent);
  note->SetIgnoreMouse(true);
  Attach(note, kCtrlTagHeldByTruePeak);
  // Sets the starting state from the parameter; later changes come through ShowParamInEditor.
  note->Hide(!On(mPlugin, kLimiterTruePeak));
  AddScaleMarks(746.f, 118.f, 101.f);
  Attach(new ReductionMeterControl(IRECT(772.f, 142.f, 806.f, 282.f), IRECT(782.f, 150.f, 794.f, 251.f),
                                   mStyles.meterCaption, mStyles.meterValue,
                                   ReductionMeterConfig{"GR", 0.f, 0.f, IColor(255, 0, 0, 0)}),
         kCtrlTagLimiterGr);
  // Copied from the common settings, not from inMeter, and given the limiter's ceiling as its
  // marker.
  OutputMeterConfig outMeter = meter;
  outMeter.caption = "OUT";
  outMeter.markerFunc = GetCeilingDb{mPlugin};
  Attach(new OutputMeterControl(IRECT(796.f, 142.f, 862.f, 282.f), IRECT(828.f, 150.f, 842.f, 251.f), mAccent,
                                mStyles.meterCaption, mStyles.meterValue, mStyles.marks, outMeter),
         kCtrlTagMeterOut);

  // The shades dim what is switched off; the loudness pill stays readable over the
  // limiter's, and the bypass shade covers the whole card.
  AddShade(IRECT(429.f, 172.f, 548.f, 328.f), "width-shade", !On(mPlugin, kWidthActive));
  AddShade(IRECT(549.f, 142.f, 800.f, 328.f), "limiter-shade", !On(mPlugin, kLimiterActive));
  Attach(new LoudnessPillControl(IRECT(772.f, 284.f, 852.f, 308.f), mStyles.loudnessValue, mStyles.loudnessMode,
                                 GetLoudnessReading{mPlugin}, ToggleLoudnessMode{mPlugin},
                                 RequestLoudnessReset{mPlugin}),
         kCtrlTagLoudness);
  // The sense is opposite to the two shades above: this one shows while its parameter is on.
  AddShade(kCardRect, "bypass-shade", On(mPlugin, kBypass));
}

} // namespace

void LayoutEditorFunc::operator()(IGraphics* graphics) const { LayoutEditor(plugin, graphics); }

// Attaches from back to front, so a control moved earlier may end up covered by a later one. Null
// graphics leave everything untouched.
void LayoutEditor(Ulvanto& plugin, IGraphics* graphics)
{
  if (!graphics)
    return;
  IGraphics& g = *graphics;
  // Fonts are loaded first, because the text controls attached below refer to them by name.
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  g.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
  // A resize then doesn't run the layout function again, so the controls and their state are kept.
  g.SetLayoutOnResize(false);
  // Resolved once per pass and copied into the controls, which is why a change of accent needs a
  // rebuild.
  const IColor accent = plugin.ResolveAccentColor(255);
  const EditorTextStyles styles;
  g.AttachPanelBackground(EditorPalette::kBackground);
  g.EnableMouseOver(true);

  g.AttachControl(new IPanelControl(kCardRect, EditorPalette::kCard, false));
  LayoutMainPanel(plugin, graphics);
  // Read afresh on each pass, so a rebuild keeps the track's name.
  const iplug::WDL_String& trackTitle = plugin.Readouts().TrackTitle();
  const char* title = trackTitle.GetLength() > 0 ? trackTitle.Get() : "ULVANTO";
  auto* titleControl = new ITextControl(kTitleRect, title, styles.title, EditorPalette::kTransparent);
  titleControl->SetCutToFit(true); // a long track name ends in "…" where the room ends
  g.AttachControl(titleControl, kCtrlTagTitle);
  auto* levelMatch = new LevelMatchControl(IRECT(618.f, 47.f, 736.f, 77.f), IRECT(533.f, 47.f, 603.f, 77.f),
                                           kLevelMatch, GetLevelMatchGainDb{plugin});
  levelMatch->mCaptionText = styles.pill;
  levelMatch->mValueText = styles.levelMatchReadout;
  g.AttachControl(levelMatch, kCtrlTagLevelMatch);
  // The LED shows that the processing is active.
  g.AttachControl(new PillToggleControl(IRECT(746.f, 47.f, 852.f, 77.f), kBypass, "ACTIVE", "BYPASSED", styles.pill,
                                        1.f, accent, true));
  // Comes after the title, which by now is attached under the tag that the update pill is given.
  AttachPresetBarRows(plugin, graphics, styles);

  const ISVG logo = g.LoadSVG("ulvanto-lockup.svg", "px", 72.f);
  // The height is checked because it divides the width. The logo is drawn 22 high with its
  // proportions kept: an image of 110 by 20 becomes 121 wide and ends at x 149. An image that
  // can't be used is replaced by plain text.
  if (logo.IsValid() && logo.H() > 0.f)
    g.AttachControl(new ISVGControl(IRECT(28.f, 344.f, 28.f + 22.f * logo.W() / logo.H(), 366.f), logo));
  else
    g.AttachControl(
      new ITextControl(IRECT(28.f, 346.f, 300.f, 364.f), "ULVANTO", styles.logoFallback, EditorPalette::kTransparent));
  g.AttachControl(new ITextControl(IRECT(300.f, 347.f, 852.f, 363.f), "", styles.status, EditorPalette::kTransparent),
                  kCtrlTagStatus);
  // The next idle tick fills the new status line even when its text is unchanged.
  plugin.Readouts().ForgetStatusText();
  // Attached last, so it lies on top of everything else in the corner.
  g.AttachControl(new CornerScaleControl(CornerScaleControl::kLayoutBounds));
}

// The panel lives only for this one statement. The controls may keep references to the plug-in,
// but none to the panel or its members.
void LayoutMainPanel(Ulvanto& plugin, IGraphics* graphics)
{
  MainPanel(plugin, *graphics, plugin.ResolveAccentColor(255)).Build();
}

// The returned pointers aren't needed here; the attached controls live on in the graphics.
void AttachPresetBarRows(Ulvanto& plugin, IGraphics* graphics, const EditorTextStyles& styles)
{
  AttachHeaderControls(plugin, *graphics, styles.pill, styles.presetBar, kCtrlTagTitle);
}

void SetShadeVisible::operator()(IControl* control) const { control->Hide(!visible); }

// Pairs the level with the mode it was measured in. In short-term mode the call also updates the
// record of the last change, as the idle tick does.
std::pair<double, bool> GetLoudnessReading::operator()() const
{
  return {plugin.GetLoudnessReadout(), plugin.Readouts().LoudnessIntegrated()};
}

void ToggleLoudnessMode::operator()() const { plugin.Readouts().ToggleLoudnessMode(); }

void RequestLoudnessReset::operator()() const { plugin.Chain().RequestLoudnessReset(); }
