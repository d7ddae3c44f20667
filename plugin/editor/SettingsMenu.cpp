#include "plugin/editor/SettingsMenu.h"

#include <cmath>
#include <string>

#include "plugin/UlvantoParams.h"
#include "framework/graphics/IGraphics.h"

using namespace iplug;

SettingsMenuControl::SettingsMenuControl(SettingsMenuCallbacks callbacks, const char* version)
    : IControl(IRECT()), mCallbacks(std::move(callbacks)), mVersion(version ? version : "")
{
  SetIgnoreMouse(true);
  Hide(true);
}

void SettingsMenuControl::ShowMenu(const IRECT& anchor)
{
  mMenu.Clear();
  const int theme = mCallbacks.getTheme ? mCallbacks.getTheme() : 0;
  for (int i = 0; i < kNumColorThemes; ++i)
    mMenu.AddItem(kColorThemes[i].name, i == theme ? IPopupMenu::kChecked : IPopupMenu::kNoFlags);
  mMenu.AddSeparator();
  const float scale = mCallbacks.getScale ? mCallbacks.getScale() : 1.f;
  for (const WindowSizeRow& row : kWindowSizes)
    mMenu.AddItem(row.name, std::fabs(scale - row.scale) < 0.02f ? IPopupMenu::kChecked : IPopupMenu::kNoFlags);
  mMenu.AddSeparator();
  if (mCallbacks.addUpdateItems)
    mCallbacks.addUpdateItems(mMenu);
  mMenu.AddItem((std::string("Ulvanto ") + mVersion).c_str(), IPopupMenu::kDisabled);
  if (IGraphics* g = GetUI())
    g->CreatePopupMenu(*this, mMenu, anchor, 0);
}

void SettingsMenuControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx)
{
  if (!menu)
    return;
  const int i = menu->GetChosenItemIdx();
  if (i >= kMenuThemeFirst && i < kMenuThemeFirst + static_cast<int>(kNumColorThemes))
  {
    if (mCallbacks.setTheme)
      mCallbacks.setTheme(i - kMenuThemeFirst);
  }
  else if (i >= kMenuWindowFirst && i < kMenuWindowFirst + kNumWindowSizes)
  {
    if (mCallbacks.setScale)
      mCallbacks.setScale(kWindowSizes[i - kMenuWindowFirst].scale);
  }
  else if (i >= kMenuCheckForUpdates && i <= kMenuCheckForUpdates + 1)
  {
    if (mCallbacks.onUpdateItem)
      mCallbacks.onUpdateItem(i - kMenuCheckForUpdates);
  }
}
