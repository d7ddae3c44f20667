#pragma once
// Parameter indices of the plug-in.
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

constexpr int kStateChunkVersion = 1;
