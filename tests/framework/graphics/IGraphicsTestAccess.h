#pragma once
// What the tests read of an open text entry or menu: the entry's editing state and
// where the menu's levels and items lie on screen.
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IGraphicsPopupMenu.h"
#include "framework/graphics/IGraphicsTextEntry.h"

namespace iplug {

struct IGraphicsTestAccess
{
  // The open entry's text, caret and selection, or null.
  static const TextEntryEditor* GetTextEntryEditor(const IGraphics& g)
  {
    const auto& entry = g.mTextEntry->mTextEntry;
    return entry ? &entry->editor : nullptr;
  }
  // The open menu's levels: 0 the menu, 1 an open submenu.
  static int NPopupMenuLevels(const IGraphics& g) { return g.mPopupMenu->NPopupMenuLevels(); }
  static IRECT GetPopupMenuBounds(const IGraphics& g, int level = 0)
  {
    if (level < 0 || level >= NPopupMenuLevels(g))
      return IRECT();
    return g.mPopupMenu->mPopup->levels[static_cast<size_t>(level)].bounds;
  }
  // Where an item lies on screen; empty when scrolled out of view.
  static IRECT GetPopupMenuItemBounds(const IGraphics& g, int item, int level = 0)
  {
    if (level < 0 || level >= NPopupMenuLevels(g))
      return IRECT();
    const auto& l = g.mPopupMenu->mPopup->levels[static_cast<size_t>(level)];
    if (item < 0 || item >= l.menu->NItems())
      return IRECT();
    return l.ItemRect(item).Intersect(l.viewport);
  }
};

} // namespace iplug
