/*
 * Lays out, paints and operates a one-row preset bar whose presets live behind callbacks. Drawing
 * and hit testing both derive their rectangles from GetLayout, so what is seen is what reacts. A
 * mouse press is turned into a zone and then into stepping, saving, deleting, a menu or a name
 * entry; the last two finish later, in OnPopupMenuSelection and OnTextEntryCompletion. The preset
 * lists are cached by RefreshEntries, while the current name and its modified state are asked for
 * afresh and compared in IsDirty with what was last painted.
 */
#include "editor/controls/PresetBarControl.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/ITextEntry.h"

using namespace iplug;

namespace orvessa::controls {

namespace {

constexpr int kNameEntryChars = 80;

// An all-zero rectangle stands for a part that is not laid out and can't be hit.
bool Laid(const IRECT& r) { return !(r.L == 0.f && r.T == 0.f && r.R == 0.f && r.B == 0.f); }

// The kind counts too, so a factory and a user preset of the same name stay distinct.
bool Same(const PresetBarEntry& a, const PresetBarEntry& b) { return a.name == b.name && a.isFactory == b.isFactory; }

std::string TrimBlanksAndTabs(const std::string& s)
{
  // "  My Lead " becomes "My Lead", inner blanks kept; a string of nothing but blanks and tabs
  // becomes empty, which the caller treats as no name.
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

} // namespace

PresetBarControl::PresetBarControl(const IRECT& bounds, const PresetBarStyle& style, PresetBarCallbacks callbacks,
                                   std::function<void(const IRECT&)> openSettings)
    : IControl(bounds), mStyle(style), mCallbacks(std::move(callbacks)), mOpenSettingsFunc(std::move(openSettings))
{
}

float PresetBarControl::Inset() const { return std::max(2.f, 0.18f * mRECT.H()); }

PresetBarLayout PresetBarControl::GetLayout() const
{
  PresetBarLayout l;
  const float inset = Inset();
  const float rowT = mRECT.T + inset, rowB = mRECT.B - inset;
  // The row height f is the unit for all buttons: a bar 40 px high has an inset of 7.2 and f =
  // 25.6.
  const float f = rowB - rowT;
  auto span = [&](float left, float width) { return IRECT(left, rowT, left + width, rowB); };
  float right = mRECT.R - mStyle.padRight;
  if (mOpenSettingsFunc)
  {
    // DrawMenuButton's lines end 0.73 f from the button's left edge, so this offset lines them up
    // with the right padding.
    l.menuButton = span(right - 0.73f * f, f); // reaches 0.27 f into the right padding
    right = l.menuButton.L - 0.5f * f;
  }
  // The arrow's tip lies 0.28 f inside its square (0.5 - 0.22, see DrawArrow); the shift puts the
  // tip, not the square, on the left padding.
  float x0 = mRECT.L + mStyle.padLeft - 0.28f * f;
  if (!mStyle.caption.empty())
    x0 += 120.f * mStyle.scale;
  // Two arrows, the gap after the next arrow, three buttons and the two gaps between them.
  const float fixed = 13.02f * f;
  // The name field takes what the fixed parts leave, between f and 210 px times the scale. At
  // scale 1 and f = 25.6 the fixed parts need 333.3 px, so 500 px of room gives a field of 166.7.
  // The factor 13.02 is 2 + 0.5 + 3 x 3.4 + 2 x 0.16 and must be changed together with the spans
  // below.
  const float w = std::max(f, std::min(210.f * mStyle.scale + fixed, right - x0) - fixed);
  l.prevArrow = span(x0, f);
  l.nameField = span(l.prevArrow.R, w);
  l.nextArrow = span(l.nameField.R, f);
  l.saveButton = span(l.nextArrow.R + 0.5f * f, 3.4f * f);
  l.saveAsButton = span(l.saveButton.R + 0.16f * f, 3.4f * f);
  l.deleteButton = span(l.saveAsButton.R + 0.16f * f, 3.4f * f);
  return l;
}

EPresetBarZone PresetBarControl::HitTestZone(float x, float y) const
{
  const PresetBarLayout l = GetLayout();
  const std::pair<const IRECT*, EPresetBarZone> zones[] = {
    {&l.prevArrow, kZonePrev},  {&l.nameField, kZoneName},      {&l.nextArrow, kZoneNext},
    {&l.saveButton, kZoneSave}, {&l.saveAsButton, kZoneSaveAs}, {&l.deleteButton, kZoneDelete}};
  // Neighbours such as the arrows and the name field share an edge; the first match in this order
  // wins.
  for (const auto& [r, zone] : zones)
    if (Laid(*r) && r->Contains(x, y))
      return zone;
  if (mOpenSettingsFunc && Laid(l.menuButton) && l.menuButton.Contains(x, y))
    return kZoneMenu;
  return kZoneNone;
}

const std::vector<PresetBarEntry>& PresetBarControl::RefreshEntries()
{
  mEntries.clear();
  // Factory presets are listed only if they can also be loaded. They go in first, and
  // ShowPresetMenu relies on that order to split the list.
  if (mCallbacks.listFactoryNames && mCallbacks.loadFactory)
    for (auto& name : mCallbacks.listFactoryNames())
      mEntries.push_back({std::move(name), true});
  if (mCallbacks.listUserNames)
    for (auto& name : mCallbacks.listUserNames())
      mEntries.push_back({std::move(name), false});
  // Draw greys the arrows by mHasEntries; mEntriesValid keeps it from fetching the lists again at
  // each repaint.
  mHasEntries = !mEntries.empty();
  mEntriesValid = true;
  return mEntries;
}

PresetBarEntry PresetBarControl::GetCurrentPreset() const
{
  return {mCallbacks.currentName ? mCallbacks.currentName() : std::string(),
          mCallbacks.isCurrentFactory ? mCallbacks.isCurrentFactory() : false};
}

bool PresetBarControl::Editable(const PresetBarEntry& current) const
{
  // Save and Delete act on a named user preset only; factory presets can't be overwritten or
  // deleted from here.
  return !current.name.empty() && !current.isFactory;
}

void PresetBarControl::Load(const PresetBarEntry& entry)
{
  const auto& load = entry.isFactory ? mCallbacks.loadFactory : mCallbacks.loadUser;
  if (load)
    load(entry.name);
}

void PresetBarControl::StepPreset(int direction)
{
  // A copy, because RefreshEntries returns a reference to a vector that the next refresh clears,
  // and the load callback runs while an entry is still in use.
  const std::vector<PresetBarEntry> list = RefreshEntries();
  if (list.empty())
    return;
  const PresetBarEntry current = GetCurrentPreset();
  const auto it = std::find_if(list.begin(), list.end(), [&](const PresetBarEntry& e) { return Same(e, current); });
  const int count = static_cast<int>(list.size());
  int target = 0;
  // When the current preset is not in the list, stepping back starts at the last entry and
  // stepping forward at the first. Otherwise it wraps: with 5 entries, index 0 and direction -1
  // give (0 - 1 + 5) % 5 = 4. Adding count keeps the remainder from going negative.
  if (it == list.end())
    target = direction < 1 ? count - 1 : 0;
  else
    target = (static_cast<int>(it - list.begin()) + direction + count) % count;
  Load(list[static_cast<size_t>(target)]);
  SetDirty(false);
}

void PresetBarControl::ShowPresetMenu()
{
  // The menu is answered later by index, so it gets its own snapshot; a hover that refreshes
  // mEntries in the meantime can't shift the indices.
  mMenuEntries = RefreshEntries();
  if (mMenuEntries.empty())
    return;
  mMenu.Clear();
  const PresetBarEntry current = GetCurrentPreset();
  auto flags = [&](const PresetBarEntry& e) { return Same(e, current) ? IPopupMenu::kChecked : IPopupMenu::kNoFlags; };
  size_t i = 0;
  if (mMenuEntries.front().isFactory)
  {
    auto* factory = new IPopupMenu();
    // The tag is the index into mMenuEntries and i runs on into the user loop: with 3 factory and
    // 2 user presets the submenu holds tags 0 to 2 and the main menu 3 and 4.
    for (; i < mMenuEntries.size() && mMenuEntries[i].isFactory; ++i)
      factory->AddItem(mMenuEntries[i].name.c_str(), flags(mMenuEntries[i]), static_cast<int>(i));
    mMenu.AddItem("Factory presets", factory);
    if (i < mMenuEntries.size())
      mMenu.AddSeparator();
  }
  for (; i < mMenuEntries.size(); ++i)
    mMenu.AddItem(mMenuEntries[i].name.c_str(), flags(mMenuEntries[i]), static_cast<int>(i));
  if (IGraphics* g = GetUI())
    g->CreatePopupMenu(*this, mMenu, GetLayout().nameField);
}

void PresetBarControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx)
{
  if (!menu)
    return;
  const IPopupMenu::Item* item = menu->GetChosenItem();
  // The tag identifies the entry whether it came from the submenu or the main menu, so valIdx is
  // not used. A tag outside the snapshot loads nothing.
  if (!item || item->GetTag() < 0 || static_cast<size_t>(item->GetTag()) >= mMenuEntries.size())
    return;
  Load(mMenuEntries[static_cast<size_t>(item->GetTag())]);
  SetDirty(false);
}

void PresetBarControl::StartNameEntry()
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  const IRECT field = GetLayout().nameField;
  // The entry box may be wider than the name field, and stays centred on it, so that a narrow bar
  // still leaves room to type.
  const float w = std::max(220.f * mStyle.scale, field.W());
  const IRECT r(field.MW() - 0.5f * w, field.T, field.MW() + 0.5f * w, field.B);
  const std::string name = GetCurrentPreset().name;
  SetTextEntryLength(kNameEntryChars);
  // Only Enter saves: a stray click or a focus change would otherwise save over
  // the current preset without a question.
  g->CreateTextEntry(*this, mStyle.textStyle, r, name.c_str(), 0, ETextEntryCommit::kEnterOnly);
}

void PresetBarControl::OnTextEntryCompletion(const char* str, int valIdx)
{
  if (!str || !mCallbacks.saveAs)
    return;
  const std::string name = TrimBlanksAndTabs(str);
  if (name.empty())
    return;
  mCallbacks.saveAs(name);
  // Brings the new preset into the cached list and enables the arrows if it is the first one.
  RefreshEntries();
  SetDirty(false);
}

void PresetBarControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  const EPresetBarZone zone = HitTestZone(x, y);
  if (zone == mHoverZone)
    return;
  // Entering the bar's zones is the moment to pick up presets added or removed elsewhere, without
  // asking for the lists at every mouse move.
  if (mHoverZone == kZoneNone)
    RefreshEntries();
  if (mHoverZone == kZoneDelete)
    mPendingDelete.clear(); // moving off Delete disarms it
  mHoverZone = zone;
  SetDirty(false);
}

void PresetBarControl::OnMouseOut()
{
  if (mHoverZone != kZoneNone || !mPendingDelete.empty())
  {
    mHoverZone = kZoneNone;
    mPendingDelete.clear();
    SetDirty(false);
  }
}

void PresetBarControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  const EPresetBarZone zone = HitTestZone(x, y);
  const PresetBarEntry current = GetCurrentPreset();
  const bool editable = Editable(current);
  // The armed name must still be the current one. If another preset was loaded since the first
  // click, this click arms Delete again instead of deleting a preset the user was not asked about.
  const bool armed = editable && mPendingDelete == current.name;
  if (zone == kZoneDelete)
  {
    if (!editable)
      return;
    if (!armed)
    {
      mPendingDelete = current.name; // reads "Sure?" now
      SetDirty(false);
      return;
    }
    mPendingDelete.clear();
    if (mCallbacks.deleteUser)
      mCallbacks.deleteUser(current.name);
    RefreshEntries();
    SetDirty(false);
    return;
  }
  // A press anywhere but on Delete withdraws the pending question before its own action runs.
  if (!mPendingDelete.empty())
  {
    mPendingDelete.clear();
    SetDirty(false);
  }
  switch (zone)
  {
  case kZonePrev:
    StepPreset(-1);
    break;
  case kZoneNext:
    StepPreset(+1);
    break;
  case kZoneName:
    ShowPresetMenu();
    break;
  case kZoneSave:
    // Saves under the preset's own name without asking; with no preset or a factory one, nothing
    // is saved.
    if (editable && mCallbacks.saveAs)
      mCallbacks.saveAs(current.name);
    SetDirty(false);
    break;
  case kZoneSaveAs:
    StartNameEntry();
    break;
  case kZoneMenu:
    if (mOpenSettingsFunc)
      mOpenSettingsFunc(GetLayout().menuButton);
    break;
  default:
    break;
  }
}

std::string PresetBarControl::FitText(IGraphics& g, const IText& style, const std::string& text, float maxWidth)
{
  // Remembers one result, since shortening measures text repeatedly. Widths within half a pixel
  // count as equal. The style is not part of the key, so calls with differing fonts must not share
  // this cache.
  if (text == mFitSource && std::abs(maxWidth - mFitWidth) < 0.5f)
    return mFitResult;
  mFitSource = text;
  mFitWidth = maxWidth;
  mFitResult = ElideToWidth(text, maxWidth, [&](const std::string& s) {
    IRECT r;
    return g.MeasureText(style, s.c_str(), r);
  });
  return mFitResult;
}

void PresetBarControl::DrawArrow(IGraphics& g, const IRECT& r, bool pointsLeft, bool hovered, bool enabled)
{
  const float h = r.H(), w = r.W(), cx = r.MW(), cy = r.MH();
  if (hovered && enabled)
    g.FillRoundRect(mStyle.hoverFill, r, 0.25f * h);
  const IColor& c = enabled ? mStyle.text : mStyle.textDim;
  // The base stands at cx + back and the tip at cx - back, so the sign of back alone sets the
  // direction.
  const float back = pointsLeft ? 0.22f * w : -0.22f * w;
  g.FillTriangle(c, cx + back, cy - 0.26f * h, cx + back, cy + 0.26f * h, cx - back, cy);
}

void PresetBarControl::DrawTextButton(IGraphics& g, const IRECT& r, const char* label, bool hovered, bool enabled,
                                      bool danger)
{
  const float radius = 0.25f * r.H();
  g.FillRoundRect(mStyle.fill, r, radius);
  if (hovered && enabled)
    g.FillRoundRect(mStyle.hoverFill, r, radius);
  g.DrawRoundRect(danger ? mStyle.danger : mStyle.outline, r, radius, nullptr, 1.f);
  IText t = mStyle.textStyle;
  // Disabled outranks danger for the label, whereas the outline follows danger alone.
  t.mFGColor = !enabled ? mStyle.textDim : danger ? mStyle.danger : mStyle.text;
  g.DrawText(t, label, r);
}

void PresetBarControl::DrawMenuButton(IGraphics& g, const IRECT& r, bool hovered)
{
  const float h = r.H(), cx = r.MW(), cy = r.MH();
  if (hovered)
    g.FillRoundRect(mStyle.hoverFill, r, 0.25f * h);
  const float len = 0.46f * r.W(), t = std::max(1.f, 0.085f * h);
  for (float dy : {-0.21f * h, 0.f, 0.21f * h})
    g.FillRoundRect(hovered ? mStyle.text : mStyle.textDim,
                    IRECT(cx - 0.5f * len, cy + dy - 0.5f * t, cx + 0.5f * len, cy + dy + 0.5f * t), 0.5f * t);
}

PresetBarControl::Shown PresetBarControl::CurrentlyShown() const
{
  Shown s;
  s.preset = GetCurrentPreset();
  // Without a name there is nothing to mark as modified, and the callback is not asked.
  s.modified = !s.preset.name.empty() && mCallbacks.isModified && mCallbacks.isModified();
  return s;
}

// Polls the callbacks, so a preset change made outside the bar repaints it without a notification.
// They run at each check that finds the control not already dirty, and should therefore be cheap.
bool PresetBarControl::IsDirty() { return IControl::IsDirty() || !(CurrentlyShown() == mShown); }

void PresetBarControl::Draw(IGraphics& g)
{
  if (!mEntriesValid)
    RefreshEntries();
  // The name and star below are painted from this snapshot; reading the callbacks again instead
  // could leave mShown different from the picture and make IsDirty miss a change.
  mShown = CurrentlyShown();
  const PresetBarEntry& current = mShown.preset;
  const PresetBarLayout l = GetLayout();
  const float inset = Inset();
  const IRECT& b = mRECT;
  g.FillRect(mStyle.background, b);
  g.FillRect(mStyle.bottomLine, IRECT(b.L, b.B - 1.f, b.R, b.B));
  if (!mStyle.caption.empty())
  {
    const IRECT cap(b.L + mStyle.padLeft, b.T, l.prevArrow.L - inset, b.B);
    if (cap.W() > 0.f)
    {
      IText t = mStyle.textStyle;
      t.mAlign = EAlign::Near;
      t.mFGColor = mStyle.textDim;
      g.DrawText(t, mStyle.caption.c_str(), cap);
    }
  }

  const IRECT& field = l.nameField;
  const float r = 0.25f * field.H();
  g.FillRoundRect(mStyle.fill, field, r);
  if (mHoverZone == kZoneName)
    g.FillRoundRect(mStyle.hoverFill, field, r);
  g.DrawRoundRect(mStyle.outline, field, r, nullptr, 1.f);
  const IRECT textRect = field.GetPadded(inset, 0.f, -inset, 0.f);
  IText t = mStyle.textStyle;
  if (current.name.empty())
  {
    t.mFGColor = mStyle.textDim;
    g.DrawText(t, "no preset", textRect);
  }
  else
  {
    t.mFGColor = mStyle.text;
    const bool modified = mShown.modified;
    const std::string suffix = modified ? "*" : "";
    IRECT measured;
    // The star's width is set aside before the name is shortened, so it stays visible: in 150 px
    // with a 5 px star the name gets 145.
    const float s = modified ? g.MeasureText(t, suffix.c_str(), measured) : 0.f;
    const std::string shown = FitText(g, t, current.name, textRect.W() - s) + suffix;
    g.DrawText(t, shown.c_str(), textRect);
  }

  DrawArrow(g, l.prevArrow, true, mHoverZone == kZonePrev, mHasEntries);
  DrawArrow(g, l.nextArrow, false, mHoverZone == kZoneNext, mHasEntries);
  const bool editable = Editable(current);
  // The same test as in OnMouseDown, so "Sure?" is shown when the next press on the button will
  // delete.
  const bool armed = editable && mPendingDelete == current.name;
  DrawTextButton(g, l.saveButton, "Save", mHoverZone == kZoneSave, editable, false);
  DrawTextButton(g, l.saveAsButton, "Save as", mHoverZone == kZoneSaveAs, true, false);
  DrawTextButton(g, l.deleteButton, armed ? "Sure?" : "Delete", mHoverZone == kZoneDelete, editable, armed);
  if (mOpenSettingsFunc)
    DrawMenuButton(g, l.menuButton, mHoverZone == kZoneMenu);
}

} // namespace orvessa::controls
