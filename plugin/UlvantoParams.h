#pragma once
// Parameter indices of the plug-in.
#include "framework/IPlugConfig.h"

enum EParams
{
  kBypass = 0,
  kGain,
  kAmount,
  kWidthActive,
  kLimiterActive,
  kLimiterThreshold,
  kLimiterCeiling,
  kLimiterTruePeak,
  kLimiterHiQuality,
  kLimiterLink,
  kEqLow,
  kEqMid,
  kEqHigh,
  kLevelMatch,
  kNumParams
};

// Accent colours; the index is stored in the state chunk.
enum EColorTheme
{
  kThemeGreen = 0,
  kThemeRed,
  kThemeOrange,
  kThemeBlue,
  kThemePurple,
  kThemeDawColor,
  kNumColorThemes
};

// The accent colours by EColorTheme; the names are the settings menu's texts.
struct ColorThemeRow
{
  const char* name;
  int r, g, b;
};
inline constexpr ColorThemeRow kColorThemes[kNumColorThemes] = {
  {"Green", 21, 232, 121}, {"Red", 233, 21, 90},    {"Orange", 255, 122, 0},
  {"Blue", 0, 184, 255},   {"Purple", 134, 0, 255}, {"DAW color", 21, 232, 121}, // when the host gives no colour
};

// The state chunk opens with this tag ("ULV" and a digit) and its version; preset
// files hold the same chunk.
constexpr int32_t kStateTag = iplug::FourCC('U', 'L', 'V', '1');
constexpr int kStateChunkVersion = 1;
