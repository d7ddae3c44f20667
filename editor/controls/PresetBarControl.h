#pragma once
// The strip across the top of the editor: browse, step, save, save as and delete
// user presets, and the three-bar button of the settings menu. It knows nothing
// of files: every preset action goes through PresetBarCallbacks.
#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/IControl.h"
#include "framework/graphics/IPopupMenu.h"

namespace orvessa::controls {

struct PresetBarEntry
{
  std::string name;
  bool isFactory = false;
};

struct PresetBarStyle
{
  iplug::IColor fill;
  iplug::IColor outline;
  iplug::IColor text;
  iplug::IColor textDim;
  iplug::IColor hoverFill;
  iplug::IColor danger;
  iplug::IText textStyle;
  float scale = 1.f;
  std::string caption;
  iplug::IColor background;
  iplug::IColor bottomLine;
  float padLeft = 28.f;
  float padRight = 28.f;
};

// Any of them may be empty; its action then does nothing.
struct PresetBarCallbacks
{
  std::function<std::vector<std::string>()> listUserNames;
  std::function<std::string()> currentName;
  std::function<void(const std::string&)> loadUser;
  std::function<void(const std::string&)> saveAs;
  std::function<void(const std::string&)> deleteUser;
  std::function<bool()> isModified;
  std::function<std::vector<std::string>()> listFactoryNames;
  std::function<void(const std::string&)> loadFactory;
  std::function<bool()> isCurrentFactory;
};

enum EPresetBarZone : int32_t
{
  kZoneNone = 0,
  kZonePrev,
  kZoneName,
  kZoneNext,
  kZoneSave,
  kZoneSaveAs,
  kZoneDelete,
  kZoneMenu,
};

// The zones' rectangles; one that is not laid out stays (0, 0, 0, 0).
struct PresetBarLayout
{
  iplug::IRECT prevArrow;
  iplug::IRECT nameField;
  iplug::IRECT nextArrow;
  iplug::IRECT saveButton;
  iplug::IRECT saveAsButton;
  iplug::IRECT deleteButton;
  iplug::IRECT menuButton;
};

class PresetBarControl : public iplug::IControl
{
public:
  // openSettings: opens the settings menu at the rectangle given; empty: no menu button.
  PresetBarControl(const iplug::IRECT& bounds, const PresetBarStyle& style, PresetBarCallbacks callbacks,
                   std::function<void(const iplug::IRECT&)> openSettings);

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(iplug::IPopupMenu* menu, int valIdx) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  void Draw(iplug::IGraphics& g) override;
  // Also true when the current preset, or its modified mark, is not what was drawn:
  // a save the plug-in runs later, or a state the host restores, changes them unseen.
  bool IsDirty() override;

  PresetBarLayout GetLayout() const;
  EPresetBarZone HitTestZone(float x, float y) const;
  const std::vector<PresetBarEntry>& RefreshEntries();
  PresetBarEntry GetCurrentPreset() const;
  void StepPreset(int direction);
  void ShowPresetMenu();
  // "Save as": a name field over the name, holding the current name; only Enter saves.
  void StartNameEntry();
  void DrawArrow(iplug::IGraphics& g, const iplug::IRECT& r, bool pointsLeft, bool hovered, bool enabled);
  void DrawTextButton(iplug::IGraphics& g, const iplug::IRECT& r, const char* label, bool hovered, bool enabled,
                      bool danger);
  void DrawMenuButton(iplug::IGraphics& g, const iplug::IRECT& r, bool hovered);
  // The text cut at a character, with "…", to fit maxWidth; the last result is kept.
  std::string FitText(iplug::IGraphics& g, const iplug::IText& style, const std::string& text, float maxWidth);

  PresetBarStyle mStyle;
  PresetBarCallbacks mCallbacks;
  std::function<void(const iplug::IRECT&)> mOpenSettingsFunc;
  iplug::IPopupMenu mMenu;
  std::vector<PresetBarEntry> mMenuEntries;
  std::string mPendingDelete;
  std::vector<PresetBarEntry> mEntries;
  bool mHasEntries = false;
  bool mEntriesValid = false;
  std::string mFitSource, mFitResult;
  float mFitWidth = -1.f;
  EPresetBarZone mHoverZone = kZoneNone;

private:
  // The preset and the mark of the last frame.
  struct Shown
  {
    PresetBarEntry preset;
    bool modified = false;
    bool operator==(const Shown& o) const
    {
      return preset.name == o.preset.name && preset.isFactory == o.preset.isFactory && modified == o.modified;
    }
  };
  Shown CurrentlyShown() const;
  Shown mShown;

  float Inset() const;
  bool Editable(const PresetBarEntry& current) const;
  void Load(const PresetBarEntry& entry);
};

} // namespace orvessa::controls
