#pragma once
// The header's menus and the preset bar, attached by the layout in this order:
// the settings menu's invisible holder, the update pill beside the title, and the
// preset bar across the top, bound to the plug-in.
#include "framework/graphics/structs/IGraphicsStructs.h"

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

// The title's room while no update pill is shown; the pill takes the right of it.
inline constexpr iplug::IRECT kTitleRect{28.f, 48.f, 523.f, 82.f};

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
