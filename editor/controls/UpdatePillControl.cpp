/*
 * IsDirty polls the update check's change count and calls Refresh when it moves. Refresh turns the
 * offer into a text, a page address and the pill's rectangle, and hit testing and drawing both go
 * by that rectangle. An empty rectangle means there is no pill.
 */
#include "editor/controls/UpdatePillControl.h"

#include <algorithm>

#include "framework/graphics/IGraphics.h"
#include "framework/platform/OpenUrl.h"
#include "updates/UpdateCheck.h"

using namespace iplug;

namespace orvessa::controls {

bool IsUpdatePageAddress(const std::string& url)
{
  // The slash ends the host name; without it a longer name that merely begins with the site's
  // would match.
  const std::string site = std::string(updates::kSiteBaseUrl) + "/";
  return url.compare(0, site.size(), site) == 0 && platform::IsWebAddress(url.c_str());
}

UpdatePillControl::UpdatePillControl(const IRECT& bounds, const IText& textStyle, updates::UpdateCheck* check,
                                     std::function<void(const IRECT&)> rectChanged)
    : IControl(bounds), mTextStyle(textStyle), mUpdateCheck(check), mRectChangedFunc(std::move(rectChanged))
{
  mText = textStyle;
}

void UpdatePillControl::Refresh()
{
  const std::optional<updates::UpdateInfo> offer = mUpdateCheck ? mUpdateCheck->GetAvailable() : std::nullopt;
  // Cleared first, so a withdrawn offer leaves no address to open.
  mPillText.clear();
  mPageUrl.clear();
  IRECT pill;
  if (offer && GetUI())
  {
    mPillText = offer->version + " AVAILABLE";
    mPageUrl = offer->page_url;
    IRECT measured;
    const float w = GetUI()->MeasureText(mText, mPillText.c_str(), measured);
    // A third of the height is left free on each side of the text: 30 px high with a 90 px text
    // gives 110, capped at the control's width.
    const float width = std::min(mRECT.H() * 2.f / 3.f + w, mRECT.W());
    pill = IRECT(mRECT.R - width, mRECT.T, mRECT.R, mRECT.B);
  }
  if (!(pill == mPillRect))
  {
    mPillRect = pill;
    if (mRectChangedFunc)
      mRectChangedFunc(mPillRect);
  }
}

bool UpdatePillControl::IsDirty()
{
  const int64_t count = mUpdateCheck ? static_cast<int64_t>(mUpdateCheck->GetChangeCount()) : 0;
  // The seen count starts at -1, so the first poll refreshes even at count 0. The count is read
  // before the offer; a change arriving in between is picked up at the next poll.
  if (count != mSeenChangeCount)
  {
    mSeenChangeCount = count;
    Refresh();
    return true;
  }
  return IControl::IsDirty();
}

bool UpdatePillControl::IsHit(float x, float y) const { return !mPillRect.Empty() && mPillRect.Contains(x, y); }

void UpdatePillControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Checked at the click itself; an address that fails makes the click do nothing.
  if (!mPageUrl.empty() && GetUI() && IsUpdatePageAddress(mPageUrl))
    GetUI()->OpenURL(mPageUrl.c_str());
}

void UpdatePillControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  const bool hover = IsHit(x, y);
  if (hover != mHover)
  {
    mHover = hover;
    if (GetUI())
      GetUI()->SetMouseCursor(hover ? ECursor::HAND : ECursor::ARROW);
    SetDirty(false);
  }
  IControl::OnMouseOver(x, y, mod);
}

void UpdatePillControl::OnMouseOut()
{
  if (mHover && GetUI())
    GetUI()->SetMouseCursor(ECursor::ARROW);
  mHover = false;
  SetDirty(false);
  IControl::OnMouseOut();
}

void UpdatePillControl::OnResize()
{
  // Emptied so that Refresh finds a difference and reports an offered pill again, even at the same
  // place.
  mPillRect = IRECT();
  Refresh();
}

void UpdatePillControl::SetText(const IText& text)
{
  IControl::SetText(text);
  mPillRect = IRECT();
  Refresh();
}

void UpdatePillControl::Draw(IGraphics& g)
{
  // Refresh places nothing until the control has its graphics, so an empty pill is tried again
  // here.
  if (mPillRect.Empty())
    Refresh();
  if (mPillRect.Empty())
    return;
  const float h = mPillRect.H();
  // A tenth is trimmed at top and bottom: 30 px draws as 24, while the full height still takes the
  // mouse.
  const IRECT shape(mPillRect.L, mPillRect.T + 0.1f * h, mPillRect.R, mPillRect.B - 0.1f * h);
  g.FillRoundRect(mHover ? mHoverFill : mFill, shape, shape.H() / 6.f);
  IText t = mText;
  t.mFGColor = mTextColor;
  t.mAlign = EAlign::Center;
  g.DrawText(t, mPillText.c_str(), shape);
}

void AddUpdateMenuItems::operator()(IPopupMenu& menu, int firstTag) const
{
  const bool enabled = pill && pill->GetUpdateCheck() && pill->GetUpdateCheck()->IsEnabled();
  menu.AddItem("Check for updates", enabled ? IPopupMenu::kChecked : IPopupMenu::kNoFlags, firstTag);
  menu.AddSeparator();
}

void OnUpdateMenuItem::operator()(int item) const
{
  if (item != 0 || !pill || !pill->GetUpdateCheck())
    return;
  updates::UpdateCheck& check = *pill->GetUpdateCheck();
  check.SetEnabled(!check.IsEnabled());
  pill->SetDirty(false);
}

} // namespace orvessa::controls
