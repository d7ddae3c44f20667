#pragma once
// The header's menus and the preset bar, attached by the layout in this order:
// the settings menu's invisible holder, the update pill beside the title, and the
// preset bar across the top, bound to the plug-in.
namespace iplug {
class IGraphics;
struct IText;
} // namespace iplug
class Ulvanto;
class SettingsMenuControl;
namespace orvessa::controls {
class PresetBarControl;
class UpdatePillControl;
struct PresetBarStyle;
} // namespace orvessa::controls

struct HeaderControls
{
  SettingsMenuControl* settings = nullptr;
  orvessa::controls::UpdatePillControl* pill = nullptr;
  orvessa::controls::PresetBarControl* presetBar = nullptr;
};

// The preset bar's look in this editor; textStyle: "Roboto-Regular" 11, centred,
// with the dark text-entry colours.
orvessa::controls::PresetBarStyle MakePresetBarStyle(const iplug::IText& textStyle);

// pillStyle: the pill's text style; titleTag: the tag of the title the pill moves.
HeaderControls AttachHeaderControls(Ulvanto& plug, iplug::IGraphics& g, const iplug::IText& pillStyle,
                                    const iplug::IText& presetBarText, int titleTag);
