#pragma once
// The settings menu behind the preset bar's three-bar button: accent colour,
// window size, the update check and the version line. An invisible control owns
// the menu and takes the choice; what it reads and changes goes through
// SettingsMenuCallbacks.
#include <functional>

#include "framework/graphics/IControl.h"
#include "framework/graphics/IPopupMenu.h"

struct WindowSizeRow
{
  const char* name;
  float scale;
};
inline constexpr WindowSizeRow kWindowSizes[] = {
  {"Window 0.75x", 0.75f}, {"Window 1x", 1.f}, {"Window 1.25x", 1.25f}, {"Window 1.5x", 1.5f}, {"Window 2x", 2.f}};
inline constexpr int kNumWindowSizes = static_cast<int>(sizeof(kWindowSizes) / sizeof(kWindowSizes[0]));

// The items' tags: a choice acts on the tag of its item, wherever the item stands.
inline constexpr int kMenuTagThemeFirst = 1000;  // + EColorTheme
inline constexpr int kMenuTagWindowFirst = 2000; // + the row in kWindowSizes
inline constexpr int kMenuTagUpdateFirst = 3000; // + the item in the update group

struct SettingsMenuCallbacks
{
  std::function<float()> getScale;
  std::function<void(float)> setScale;
  std::function<int()> getTheme;
  std::function<void(int)> setTheme;
  // Adds the update group, its items tagged from firstTag on.
  std::function<void(iplug::IPopupMenu&, int firstTag)> addUpdateItems;
  std::function<void(int)> onUpdateItem;
};

class SettingsMenuControl : public iplug::IControl
{
public:
  explicit SettingsMenuControl(SettingsMenuCallbacks callbacks, const char* version = "");

  // Builds the menu afresh and opens it at the anchor.
  void ShowMenu(const iplug::IRECT& anchor);
  void OnPopupMenuSelection(iplug::IPopupMenu* menu, int valIdx) override;
  // Hidden and deaf to the mouse; the framework still hands it the choice.
  void Draw(iplug::IGraphics& g) override {}

  SettingsMenuCallbacks mCallbacks;
  const char* mVersion;
  iplug::IPopupMenu mMenu;
};

// The preset bar's settings opener.
struct OpenSettingsMenu
{
  SettingsMenuControl* menu;
  void operator()(const iplug::IRECT& anchor) const { menu->ShowMenu(anchor); }
};
