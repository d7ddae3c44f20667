#pragma once
// A menu for IGraphics::CreatePopupMenu: items with a text, flags (checked,
// disabled) and a tag, separators and submenus. Separators count as items, so an
// item's index is its position in the menu as built.
#include <memory>
#include <string>
#include <vector>

namespace iplug {

class IPopupMenu
{
public:
  enum EItemFlags
  {
    kNoFlags = 0,
    kDisabled = 1 << 0,
    kChecked = 1 << 1,
    kSeparator = 1 << 2,
  };

  class Item
  {
  public:
    Item(const char* text, int flags, int tag, std::unique_ptr<IPopupMenu> submenu = nullptr);
    Item(const Item& other);
    Item& operator=(const Item& other);

    const char* GetText() const { return mText.c_str(); }
    int GetTag() const { return mTag; }
    int GetFlags() const { return mFlags; }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    bool GetChecked() const { return (mFlags & kChecked) != 0; }
    bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
    IPopupMenu* GetSubmenu() const { return mSubmenu.get(); }
    // An enabled item that is neither a separator nor a submenu's title.
    bool IsChoosable() const { return GetEnabled() && !GetIsSeparator() && !mSubmenu; }

  private:
    std::string mText;
    int mFlags;
    int mTag;
    std::unique_ptr<IPopupMenu> mSubmenu;
  };

  IPopupMenu() = default;
  IPopupMenu(const IPopupMenu& other) = default;
  IPopupMenu& operator=(const IPopupMenu& other) = default;

  void Clear();
  Item* AddItem(const char* text, int flags = kNoFlags, int tag = -1);
  // The menu takes the submenu over.
  Item* AddItem(const char* text, IPopupMenu* submenu);
  Item* AddSeparator();

  int NItems() const { return static_cast<int>(mItems.size()); }
  Item* GetItem(int idx);
  const Item* GetItem(int idx) const;
  bool HasSubmenus() const;

  // The item the user chose (-1: none); set by the graphics before it reports.
  void SetChosenItemIdx(int idx) { mChosenIdx = idx; }
  int GetChosenItemIdx() const { return mChosenIdx; }
  Item* GetChosenItem() { return GetItem(mChosenIdx); }

private:
  std::vector<Item> mItems;
  int mChosenIdx = -1;
};

} // namespace iplug
