#pragma once
// The function objects the layout binds into the preset bar, the settings menu
// and the update pill. Each holds the plug-in, which outlives every editor; all
// run on the UI thread.
#include <string>
#include <vector>

namespace iplug {
struct IRECT;
}
class Ulvanto;

// Preset bar.
struct ListUserPresetNames
{
  Ulvanto& plug;
  std::vector<std::string> operator()() const;
};
struct GetCurrentPresetName
{
  Ulvanto& plug;
  std::string operator()() const;
};
// The first listed preset of exactly that name; nothing when none is.
struct LoadUserPresetByName
{
  Ulvanto& plug;
  void operator()(const std::string& name) const;
};
struct SavePresetAs
{
  Ulvanto& plug;
  void operator()(const std::string& name) const;
};
struct DeleteUserPresetByName
{
  Ulvanto& plug;
  void operator()(const std::string& name) const;
};
struct IsPresetModified
{
  Ulvanto& plug;
  bool operator()() const;
};

// Settings menu.
struct GetWindowScale
{
  Ulvanto& plug;
  float operator()() const;
};
struct SetWindowScale
{
  Ulvanto& plug;
  void operator()(float scale) const;
};
struct GetColorTheme
{
  Ulvanto& plug;
  int operator()() const;
};
struct SetColorTheme
{
  Ulvanto& plug;
  void operator()(int theme) const;
};

// Update pill: the title (found by its tag) ends 10 px left of the pill, or at
// the right of its room (kTitleRect) while no pill is shown.
struct PlaceTitleBesideUpdatePill
{
  Ulvanto& plug;
  int titleTag;
  void operator()(const iplug::IRECT& pill) const;
};
