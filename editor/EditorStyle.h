#pragma once
// The editor's fixed colours, text styles, knob style and the tags by which the
// idle and parameter handlers find their controls again after a build.
#include "framework/graphics/structs/IGraphicsStructs.h"

// The thirteen tagged controls; every other control has no tag.
enum ECtrlTags
{
  kCtrlTagTitle = 0,
  kCtrlTagStatus,
  kCtrlTagMeterIn,
  kCtrlTagGlueLowGr,
  kCtrlTagGlueMidGr,
  kCtrlTagGlueHighGr,
  kCtrlTagLimiterGr,
  kCtrlTagMeterOut,
  kCtrlTagHiQuality,
  kCtrlTagHeldByTruePeak,
  kCtrlTagWidthReadout,
  kCtrlTagLevelMatch,
  kCtrlTagLoudness,
  kNumCtrlTags
};

struct EditorPalette
{
  static constexpr iplug::IColor kBackground{255, 10, 10, 10};
  static constexpr iplug::IColor kCard{255, 20, 20, 20};
  static constexpr iplug::IColor kWhite{255, 250, 250, 250};
  static constexpr iplug::IColor kDim133{133, 250, 250, 250};
  static constexpr iplug::IColor kDim107{107, 250, 250, 250};
  static constexpr iplug::IColor kDim97{97, 250, 250, 250};
  static constexpr iplug::IColor kDim77{77, 250, 250, 250};
  static constexpr iplug::IColor kDivider{18, 250, 250, 250};
  static constexpr iplug::IColor kTick{128, 250, 250, 250};
  static constexpr iplug::IColor kKnobRing{36, 250, 250, 250};
  static constexpr iplug::IColor kShade{173, 20, 20, 20};
  static constexpr iplug::IColor kWarm{255, 255, 157, 46};
  static constexpr iplug::IColor kTransparent{0, 0, 0, 0};
};

// Every text style of the layout; all are vertically centred.
struct EditorTextStyles
{
  EditorTextStyles();

  iplug::IText title, pill, levelMatchReadout, logoFallback, status, presetBar;
  iplug::IText sectionHeader, sectionPill, meterCaption, meterValue, marks;
  iplug::IText knobName, knobValue, valueEntry;
  iplug::IText widthHeader, widthValue, widthMono, note;
  iplug::IText loudnessValue, loudnessMode;
};

// The style all seven knobs share, its value arc in the accent.
iplug::IVStyle MakeKnobStyle(const iplug::IColor& accent);
