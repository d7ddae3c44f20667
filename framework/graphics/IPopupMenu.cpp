/*
 * Builds menus as a list of items held by value; an item owns its submenu, so copying a menu
 * copies the whole tree beneath it. Adding returns a pointer into the list's storage, which the
 * next addition or Clear can invalidate. Lookup turns an index outside the list into null, so the
 * chosen index -1 reads as no item.
 */
#include "framework/graphics/IPopupMenu.h"

namespace iplug {

IPopupMenu::Item::Item(const char* text, int flags, int tag, std::unique_ptr<IPopupMenu> submenu)
    : mText(text ? text : ""), mFlags(flags), mTag(tag), mSubmenu(std::move(submenu))
{
}

IPopupMenu::Item::Item(const Item& other)
    : mText(other.mText), mFlags(other.mFlags), mTag(other.mTag),
      mSubmenu(other.mSubmenu ? std::make_unique<IPopupMenu>(*other.mSubmenu) : nullptr)
{
}

IPopupMenu::Item& IPopupMenu::Item::operator=(const Item& other)
{
  if (this != &other)
  {
    // The full copy comes first because other may sit inside this item's own submenu, which the
    // last assignment destroys.
    Item copy(other);
    mText = std::move(copy.mText);
    mFlags = copy.mFlags;
    mTag = copy.mTag;
    mSubmenu = std::move(copy.mSubmenu);
  }
  return *this;
}

void IPopupMenu::Clear()
{
  mItems.clear();
  mChosenIdx = -1;
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int flags, int tag)
{
  // Strips the separator bit: flags of 5 become 1, a disabled plain item.
  mItems.emplace_back(text, flags & ~kSeparator, tag);
  return &mItems.back();
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, IPopupMenu* submenu)
{
  mItems.emplace_back(text, kNoFlags, -1, std::unique_ptr<IPopupMenu>(submenu));
  return &mItems.back();
}

IPopupMenu::Item* IPopupMenu::AddSeparator()
{
  mItems.emplace_back("", kSeparator | kDisabled, -1);
  return &mItems.back();
}

IPopupMenu::Item* IPopupMenu::GetItem(int idx)
{
  return idx >= 0 && idx < NItems() ? &mItems[static_cast<size_t>(idx)] : nullptr;
}

const IPopupMenu::Item* IPopupMenu::GetItem(int idx) const
{
  return idx >= 0 && idx < NItems() ? &mItems[static_cast<size_t>(idx)] : nullptr;
}

bool IPopupMenu::HasSubmenus() const
{
  for (const Item& item : mItems)
    if (item.GetSubmenu())
      return true;
  return false;
}

} // namespace iplug
