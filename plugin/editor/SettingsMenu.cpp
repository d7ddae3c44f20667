/*
 * Fills a popup menu from the callbacks' current state and routes the choice back to them by tag.
 * ShowMenu gives items tags from three separate ranges, and OnPopupMenuSelection recovers the row
 * by subtracting the start of the range.
 */
#include "plugin/editor/SettingsMenu.h"

#include <cmath>
#include <string>

#include "plugin/UlvantoParams.h"
#include "framework/graphics/IGraphics.h"

using namespace iplug;

// The ranges must not run into each other, or a choice would reach the wrong branch; the update
// range is last because it has no upper end.
static_assert(kMenuTagThemeFirst + kNumColorThemes <= kMenuTagWindowFirst &&
              kMenuTagWindowFirst + kNumWindowSizes <= kMenuTagUpdateFirst);

// A null version becomes an empty string, since ShowMenu appends it to a std::string. Only the
// pointer is kept, so the text must outlive the control.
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
    mMenu.AddItem(kColorThemes[i].name, i == theme ? IPopupMenu::kChecked : IPopupMenu::kNoFlags,
                  kMenuTagThemeFirst + i);
  mMenu.AddSeparator();
  // A scale of 1.01 still ticks "Window 1x", while 1.1 ticks no row; rows lie at least 0.25 apart,
  // so two can't match.
  const float scale = mCallbacks.getScale ? mCallbacks.getScale() : 1.f;
  for (int row = 0; row < kNumWindowSizes; ++row)
    mMenu.AddItem(kWindowSizes[row].name,
                  std::fabs(scale - kWindowSizes[row].scale) < 0.02f ? IPopupMenu::kChecked : IPopupMenu::kNoFlags,
                  kMenuTagWindowFirst + row);
  mMenu.AddSeparator();
  if (mCallbacks.addUpdateItems)
    mCallbacks.addUpdateItems(mMenu, kMenuTagUpdateFirst);
  mMenu.AddItem((std::string("Ulvanto ") + mVersion).c_str(), IPopupMenu::kDisabled);
  if (IGraphics* g = GetUI())
    g->CreatePopupMenu(*this, mMenu, anchor, 0);
}

void SettingsMenuControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx)
{
  const IPopupMenu::Item* item = menu ? menu->GetChosenItem() : nullptr;
  if (!item)
    return;
  const int tag = item->GetTag();
  if (tag >= kMenuTagThemeFirst && tag < kMenuTagThemeFirst + kNumColorThemes)
  {
    if (mCallbacks.setTheme)
      mCallbacks.setTheme(tag - kMenuTagThemeFirst);
  }
  else if (tag >= kMenuTagWindowFirst && tag < kMenuTagWindowFirst + kNumWindowSizes)
  {
    if (mCallbacks.setScale)
      mCallbacks.setScale(kWindowSizes[tag - kMenuTagWindowFirst].scale);
  }
  else if (tag >= kMenuTagUpdateFirst)
  {
    if (mCallbacks.onUpdateItem)
      mCallbacks.onUpdateItem(tag - kMenuTagUpdateFirst);
  }
}
