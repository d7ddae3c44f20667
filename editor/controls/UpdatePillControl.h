#pragma once
// The orange pill beside the title that announces a newer version ("0.6.0
// AVAILABLE") and opens its page. It polls the shared update check itself at
// every display tick; with nothing on offer it is neither drawn nor hit.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/graphics/IControl.h"

namespace iplug {
class IPopupMenu;
}
namespace orvessa::updates {
class UpdateCheck;
}

namespace orvessa::controls {

// An address the pill may open: the maker's site followed by "/", and a web
// address the opener accepts. A feed (or a state file) names the page; nothing
// else is handed to the browser.
bool IsUpdatePageAddress(const std::string& url);

class UpdatePillControl : public iplug::IControl
{
public:
  // check: the plug-in's shared update check, which outlives every editor.
  UpdatePillControl(const iplug::IRECT& bounds, const iplug::IText& textStyle, orvessa::updates::UpdateCheck* check,
                    std::function<void(const iplug::IRECT&)> rectChanged);

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void Draw(iplug::IGraphics& g) override;
  void SetText(const iplug::IText& text) override;
  // Only the pill takes the mouse, not the whole bounds.
  bool IsHit(float x, float y) const override;
  // True when the update check's change count moved since the last look (after a Refresh).
  bool IsDirty() override;

  // Re-reads the offer and places the pill, right-aligned in the bounds.
  void Refresh();

  orvessa::updates::UpdateCheck* GetUpdateCheck() const { return mUpdateCheck; }

  iplug::IColor mFill{255, 252, 120, 92};
  iplug::IColor mHoverFill{255, 253, 146, 124};
  iplug::IColor mTextColor{255, 10, 10, 10};
  iplug::IText mTextStyle;
  orvessa::updates::UpdateCheck* mUpdateCheck;
  std::function<void(const iplug::IRECT&)> mRectChangedFunc;
  int64_t mSeenChangeCount = -1;
  iplug::IRECT mPillRect;
  std::string mPillText;
  std::string mPageUrl;
  bool mHover = false;
};

// The settings menu's update group, through the pill's update check: "Check for
// updates" (checked while enabled; tagged firstTag) and a separator.
struct AddUpdateMenuItems
{
  UpdatePillControl* pill;
  void operator()(iplug::IPopupMenu& menu, int firstTag) const;
};

// Item 0 of the update group (tag firstTag + 0) switches the check; the pill then refreshes.
struct OnUpdateMenuItem
{
  UpdatePillControl* pill;
  void operator()(int item) const;
};

} // namespace orvessa::controls
