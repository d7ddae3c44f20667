// The drawn popup menu: placement, scrolling, hover, choosing and drawing.
#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/graphics/IGraphicsPopupMenu.h"

namespace iplug {

namespace {

constexpr float kRowHeight = 20.f;
constexpr float kSeparatorHeight = 7.f;
constexpr float kPad = 4.f;          // above the first row and below the last
constexpr float kStripHeight = 14.f; // the scroll arrows of a long menu
constexpr float kTextLeft = 24.f;    // room for the check mark
constexpr float kTextRight = 14.f;
constexpr float kArrowRoom = 10.f; // for the submenu arrow
constexpr float kMinWidth = 110.f;
constexpr float kMaxWidth = 300.f;
constexpr float kRadius = 4.f;

// The first component is the alpha: outline, dimmed text and separators are the light text colour
// at lower opacity.
const IColor kBackground(255, 36, 36, 36);
const IColor kOutline(90, 250, 250, 250);
const IColor kText(255, 250, 250, 250);
const IColor kDimText(107, 250, 250, 250);
const IColor kHover(255, 64, 64, 64);
const IColor kSeparator(40, 250, 250, 250);

// Measuring in OpenPopupLevel and drawing in Draw share this style, so the widths agree; only the
// colour differs.
IText ItemStyle(const IColor& color) { return IText(12.f, color, "Roboto-Regular", EAlign::Near, EVAlign::Middle); }

// Moves a w x h rectangle at (x, y) to stay inside the window, top left first.
IRECT KeepInside(float x, float y, float w, float h, float windowW, float windowH)
{
  // The outer max wins when the rectangle is larger than the window. With h 700 in a window 600
  // high, y becomes 0 and the bottom is cut to 600. The right edge is not cut, so the caller
  // limits w beforehand.
  x = std::max(0.f, std::min(x, windowW - w));
  y = std::max(0.f, std::min(y, windowH - h));
  return IRECT(x, y, x + w, std::min(y + h, windowH));
}

} // namespace

// The levels point into the popup's own copy of the menu, so the copy must be in place before the
// first level is opened.
void DrawnPopupMenu::Open(IControl& control, const IPopupMenu& menu, const IRECT& anchor, int valIdx)
{
  mGraphics.ReleaseMouseCapture();
  mPopup = std::make_unique<Popup>();
  mPopup->control = &control;
  mPopup->valIdx = valIdx;
  mPopup->copy = menu;
  mPopup->copy.SetChosenItemIdx(-1);
  OpenPopupLevel(mPopup->copy, anchor.L, anchor.B, nullptr);
  mGraphics.PlatformGrabKeyboard();
}

// Drops the menu without calling the control, unlike Close.
void DrawnPopupMenu::Forget()
{
  mPopup.reset();
  mGraphics.PlatformReleaseKeyboard();
}

// Lays out one menu and appends it as the deepest level; callers drop deeper levels first. The
// append may reallocate the vector, so references to existing levels must not be used afterwards.
void DrawnPopupMenu::OpenPopupLevel(IPopupMenu& menu, float x, float y, const IRECT* beside)
{
  PopupLevel level;
  level.menu = &menu;
  float widest = 0.f, top = 0.f;
  for (int i = 0; i < menu.NItems(); ++i)
  {
    const IPopupMenu::Item& item = *menu.GetItem(i);
    const float h = item.GetIsSeparator() ? kSeparatorHeight : kRowHeight;
    level.tops.push_back(top);
    level.heights.push_back(h);
    top += h;
    if (!item.GetIsSeparator())
      widest = std::max(widest, mGraphics.MeasureTextAdvance(ItemStyle(kText), item.GetText()));
  }
  level.contentHeight = top;
  const float W = static_cast<float>(mGraphics.Width()), H = static_cast<float>(mGraphics.Height());
  // A widest text of 80 gives 80 + 24 + 14 = 118, or 128 with submenus. Below 110 it is raised,
  // above 300 it is capped and Draw shortens the text.
  const float w = std::min(
    std::clamp(widest + kTextLeft + kTextRight + (menu.HasSubmenus() ? kArrowRoom : 0.f), kMinWidth, kMaxWidth), W);
  const float h = top + 2.f * kPad;
  // With a window 400 wide, a parent from 200 to 320 and w 110, the right side would need 430, so
  // x becomes 90. If the left has no room either, KeepInside shifts the submenu over its parent.
  if (beside && beside->R + w > W && beside->L - w >= 0.f)
    x = beside->L - w; // a submenu opens to the left where the right has no room
  level.bounds = KeepInside(x, y, w, h, W, H);
  // KeepInside has cut the bounds to the window height here, and the arrow strips replace the
  // padding. In a window 300 high the viewport is 272, so 400 of content can scroll by 128.
  level.scrolls = h > H;
  level.viewport = level.scrolls ? level.bounds.GetPadded(0.f, kStripHeight, 0.f, -kStripHeight)
                                 : level.bounds.GetPadded(0.f, kPad, 0.f, -kPad);
  level.width = w;
  mPopup->levels.push_back(std::move(level));
  mPopup->dirty = true;
}

// The deepest level under the point, or -1.
int DrawnPopupMenu::PopupLevelAt(float x, float y) const
{
  // Deeper levels overlap their parents and are drawn later, so the search starts from the topmost
  // one.
  for (int i = NPopupMenuLevels() - 1; i >= 0; --i)
    if (mPopup->levels[static_cast<size_t>(i)].bounds.Contains(x, y))
      return i;
  return -1;
}

int DrawnPopupMenu::PopupLevel::ItemAt(float x, float y) const
{
  // Rows scrolled out of view still have rectangles, which may lie under the arrow strips; without
  // this test they could be hit there.
  if (!viewport.Contains(x, y))
    return -1;
  for (int i = 0; i < menu->NItems(); ++i)
    if (ItemRect(i).Contains(x, y))
      return i;
  return -1;
}

void DrawnPopupMenu::PopupLevel::ScrollBy(float dy) { scroll = std::clamp(scroll + dy, 0.f, MaxScroll()); }

void DrawnPopupMenu::PopupLevel::ScrollToShow(int item)
{
  // Both are content coordinates, like scroll. With a viewport 100 high at scroll 0, a row from
  // 120 to 140 sets scroll to 40, the least that shows it whole.
  const float t = tops[static_cast<size_t>(item)], b = t + heights[static_cast<size_t>(item)];
  if (t < scroll)
    scroll = t;
  else if (b > scroll + viewport.H())
    scroll = b - viewport.H();
  ScrollBy(0.f);
}

void DrawnPopupMenu::MouseMove(float x, float y)
{
  Popup& p = *mPopup;
  const int li = PopupLevelAt(x, y);
  if (li < 0)
  {
    // Outside the menu only the deepest level loses its highlight; the parents keep theirs, which
    // marks the path to the open submenu.
    PopupLevel& deepest = p.levels.back();
    if (deepest.hover >= 0 && !deepest.menu->GetItem(deepest.hover)->GetSubmenu())
    {
      deepest.hover = -1;
      p.dirty = true;
    }
    return;
  }
  PopupLevel& level = p.levels[static_cast<size_t>(li)];
  const int item = level.ItemAt(x, y);
  if (item != level.hover)
  {
    level.hover = item;
    p.dirty = true;
  }
  // Hovering an item of a level closes the deeper levels, unless it opened them.
  IPopupMenu::Item* over = item >= 0 ? level.menu->GetItem(item) : nullptr;
  IPopupMenu* sub = over && over->GetEnabled() ? over->GetSubmenu() : nullptr;
  const size_t keep = static_cast<size_t>(li) + 1;
  // Moving within the row of an open submenu must not rebuild it, or its scroll position and hover
  // would be lost.
  if (sub && p.levels.size() > keep && p.levels[keep].menu == sub)
    return;
  // Over padding, or an arrow strip, item is -1 and the deeper levels stay open.
  if (item >= 0 && p.levels.size() > keep)
  {
    p.levels.resize(keep);
    p.dirty = true;
  }
  if (sub && sub->NItems() > 0)
  {
    // Taken by value, because OpenPopupLevel appends to the vector these come from.
    const IRECT row = p.levels[static_cast<size_t>(li)].ItemRect(item);
    const IRECT parent = p.levels[static_cast<size_t>(li)].bounds;
    // The 2 pixel overlap leaves no gap for the pointer to cross, and raising by kPad lines the
    // submenu's first row up with the row that opened it.
    OpenPopupLevel(*sub, parent.R - 2.f, row.T - kPad, &parent);
  }
}

void DrawnPopupMenu::MouseDown(float x, float y)
{
  Popup& p = *mPopup;
  const int li = PopupLevelAt(x, y);
  if (li < 0)
  {
    Close(-1, -1);
    return;
  }
  p.pressInside = true;
  PopupLevel& level = p.levels[static_cast<size_t>(li)];
  if (level.scrolls && !level.viewport.Contains(x, y))
  {
    level.ScrollBy(y < level.viewport.T ? -3.f * kRowHeight : 3.f * kRowHeight);
    // The row that opened a deeper level has moved, so that level is closed.
    p.levels.resize(static_cast<size_t>(li) + 1);
    p.dirty = true;
  }
}

void DrawnPopupMenu::MouseUp(float x, float y)
{
  Popup& p = *mPopup;
  // The release of the click that opened the menu, or of one begun outside, chooses nothing.
  if (!std::exchange(p.pressInside, false))
    return;
  const int li = PopupLevelAt(x, y);
  if (li < 0)
    return;
  const int item = p.levels[static_cast<size_t>(li)].ItemAt(x, y);
  const IPopupMenu::Item* it = item >= 0 ? p.levels[static_cast<size_t>(li)].menu->GetItem(item) : nullptr;
  // Close destroys the popup, so p and it dangle once it returns.
  if (it && it->IsChoosable())
    Close(li, item);
  else if (it && it->GetSubmenu())
    MouseMove(x, y);
}

void DrawnPopupMenu::Wheel(float x, float y, float notches)
{
  const int li = PopupLevelAt(x, y);
  PopupLevel& level = li >= 0 ? mPopup->levels[static_cast<size_t>(li)] : mPopup->levels.back();
  // A positive notch scrolls towards the top: from 50 to 30. Outside every level the deepest one
  // scrolls.
  level.ScrollBy(-notches * kRowHeight);
  mPopup->levels.resize(static_cast<size_t>(li >= 0 ? li : NPopupMenuLevels() - 1) + 1);
  mPopup->dirty = true;
}

// Keys act on the deepest open level.
bool DrawnPopupMenu::Key(const IKeyPress& key)
{
  Popup& p = *mPopup;
  PopupLevel& level = p.levels.back();
  const int n = level.menu->NItems();
  if (key.VK == kVK_ESCAPE)
    Close(-1, -1);
  else if (key.VK == kVK_RETURN)
  {
    const IPopupMenu::Item* it = level.menu->GetItem(level.hover);
    if (it && it->IsChoosable())
      Close(static_cast<int>(p.levels.size()) - 1, level.hover);
  }
  else if (key.VK == kVK_UP || key.VK == kVK_DOWN)
  {
    const int step = key.VK == kVK_UP ? -1 : 1;
    for (int i = level.hover + step, k = 0; k < n; i += step, ++k)
    {
      // Wraps at both ends, also for negative i: with 5 items, Down from 4 gives 0 and Up from 0
      // gives 4. After n steps without a selectable item the hover stays as it was.
      const int idx = ((i % n) + n) % n;
      const IPopupMenu::Item* it = level.menu->GetItem(idx);
      if (it->GetEnabled() && !it->GetIsSeparator())
      {
        level.hover = idx;
        level.ScrollToShow(idx);
        p.dirty = true;
        break;
      }
    }
  }
  return true; // every key belongs to the menu while it is open
}

// A level of -1 means cancelled, and the control then receives a null menu.
void DrawnPopupMenu::Close(int level, int item)
{
  // The menu is gone before the control hears of it; the copy lives for the call.
  std::unique_ptr<Popup> popup = std::move(mPopup);
  mGraphics.SetAllControlsDirty();
  // Released before the callback, so that a menu opened from it keeps its own keyboard grab.
  mGraphics.PlatformReleaseKeyboard();
  IControl* c = popup->control;
  if (IGraphics::IsPendingRemoval(*c))
    return;
  IPopupMenu* chosen = nullptr;
  if (level >= 0)
  {
    // Points into the popup's copy, which dies when this method returns, so the control must not
    // keep the pointer.
    chosen = popup->levels[static_cast<size_t>(level)].menu;
    chosen->SetChosenItemIdx(item);
  }
  const int valIdx = popup->valIdx;
  mGraphics.DispatchTo(c, [&] { c->OnPopupMenuSelection(chosen, valIdx); });
}

void DrawnPopupMenu::Draw()
{
  if (!mPopup)
    return;
  for (const PopupLevel& level : mPopup->levels)
  {
    const IRECT& b = level.bounds;
    // One pixel beyond the bounds, the same rectangle that DirtyRects reports for the level.
    mGraphics.PushClip(b.GetPadded(1.f));
    mGraphics.FillRoundRect(kBackground, b, kRadius);
    mGraphics.DrawRoundRect(kOutline, b.GetPadded(-0.5f), kRadius);
    mGraphics.PushClip(level.viewport);
    const float textRight = kTextRight + (level.menu->HasSubmenus() ? kArrowRoom : 0.f);
    for (int i = 0; i < level.menu->NItems(); ++i)
    {
      const IRECT r = level.ItemRect(i);
      // Rows wholly outside the viewport are skipped; partly visible ones are cut by the clip.
      if (r.B <= level.viewport.T || r.T >= level.viewport.B)
        continue;
      const IPopupMenu::Item& item = *level.menu->GetItem(i);
      const float my = r.MH();
      if (item.GetIsSeparator())
      {
        mGraphics.FillRect(kSeparator, IRECT(r.L + 8.f, my - 0.5f, r.R - 8.f, my + 0.5f));
        continue;
      }
      const IColor& color = item.GetEnabled() ? kText : kDimText;
      if (i == level.hover && item.GetEnabled())
        mGraphics.FillRect(kHover, r.GetPadded(2.f, 0.f, -2.f, 0.f));
      if (item.GetChecked())
      {
        // Drawn as a shape: the text font has no check mark glyph.
        mGraphics.DrawLine(color, r.L + 8.f, my, r.L + 11.5f, my + 3.5f, nullptr, 1.6f);
        mGraphics.DrawLine(color, r.L + 11.5f, my + 3.5f, r.L + 17.f, my - 4.f, nullptr, 1.6f);
      }
      if (item.GetSubmenu())
        mGraphics.FillTriangle(color, r.R - 13.f, my - 4.f, r.R - 13.f, my + 4.f, r.R - 8.f, my);
      const IText style = ItemStyle(color);
      const float room = level.width - kTextLeft - textRight;
      const std::string text = ElideToWidth(
        item.GetText(), room, [&](const std::string& s) { return mGraphics.MeasureTextAdvance(style, s.c_str()); });
      mGraphics.DrawText(style, text.c_str(), IRECT(r.L + kTextLeft, r.T, r.R - textRight, r.B));
    }
    mGraphics.PopClip();
    if (level.scrolls)
    {
      const float cx = b.MW();
      // The arrows sit in the middle of their strips and are dimmed when there is nothing further
      // to scroll to.
      const float up = level.viewport.T - 0.5f * kStripHeight, down = level.viewport.B + 0.5f * kStripHeight;
      mGraphics.FillTriangle(level.scroll > 0.f ? kText : kDimText, cx - 5.f, up + 3.f, cx + 5.f, up + 3.f, cx,
                             up - 3.f);
      mGraphics.FillTriangle(level.scroll < level.MaxScroll() ? kText : kDimText, cx - 5.f, down - 3.f, cx + 5.f,
                             down - 3.f, cx, down + 3.f);
    }
    mGraphics.PopClip();
  }
  mPopup->dirty = false;
}

std::vector<IRECT> DrawnPopupMenu::DirtyRects() const
{
  std::vector<IRECT> rects;
  if (!IsDirty())
    return rects;
  for (const PopupLevel& level : mPopup->levels)
    rects.push_back(level.bounds.GetPadded(1.f));
  // The areas covered in the last frame are included, so that a level closed since then is painted
  // over.
  rects.insert(rects.end(), mPopupDrawn.begin(), mPopupDrawn.end());
  return rects;
}

// Belongs after the drawing: it replaces the remembered areas, which DirtyRects still needs for
// the frame being prepared. With no menu open the list ends up empty.
void DrawnPopupMenu::FrameDrawn()
{
  if (mPopup)
    mPopup->dirty = false;
  mPopupDrawn.clear();
  if (mPopup)
    for (const PopupLevel& level : mPopup->levels)
      mPopupDrawn.push_back(level.bounds.GetPadded(1.f));
}

} // namespace iplug
