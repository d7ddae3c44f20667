/*
 * Builds the header's three controls and binds them to the plug-in through small function objects.
 * Creation order follows who holds whom: two of the menu's callbacks keep the pill's pointer, and
 * the preset bar's opener keeps the menu's. The returned pointers refer to controls handed over to
 * the graphics, so they are valid only until its controls are removed.
 */
#include "plugin/editor/HeaderControls.h"

#include "plugin/editor/EditorBindings.h"
#include "plugin/editor/SettingsMenu.h"
#include "editor/controls/PresetBarControl.h"
#include "editor/controls/UpdatePillControl.h"
#include "plugin/Ulvanto.h"
#include "plugin/Version.h"
#include "editor/EditorStyle.h"
#include "editor/size/DesignSize.h"
#include "framework/graphics/IGraphics.h"

using namespace iplug;
using namespace orvessa::controls;

PresetBarStyle MakePresetBarStyle(const IText& textStyle)
{
  PresetBarStyle s;
  s.fill = EditorPalette::kCard;
  s.outline = EditorPalette::kDim77;
  s.text = EditorPalette::kWhite;
  s.textDim = EditorPalette::kDim107;
  // IColor takes alpha first, so this is a near-white tint at 20/255, about 8 % opacity.
  s.hoverFill = IColor(20, 250, 250, 250);
  s.danger = EditorPalette::kWarm;
  s.textStyle = textStyle;
  s.scale = 1.f;
  s.background = IColor(255, 17, 17, 17);
  s.bottomLine = IColor(26, 250, 250, 250);
  s.padLeft = 28.f;
  s.padRight = 28.f;
  return s;
}

HeaderControls AttachHeaderControls(Ulvanto& plug, IGraphics& g, const IText& pillStyle, const IText& presetBarText,
                                    int titleTag)
{
  HeaderControls h;
  // The pill is made first (the menu's update items hold it) but attached after the menu.
  auto* pill = new UpdatePillControl(IRECT(363, 47, kTitleRect.R, 77), pillStyle, plug.GetUpdateCheck(),
                                     PlaceTitleBesideUpdatePill{plug, titleTag});
  // The braces fill SettingsMenuCallbacks by position (scale getter and setter, theme getter and
  // setter, the two update hooks), so a change of field order there must be repeated here.
  h.settings = new SettingsMenuControl({::GetWindowScale{plug}, ::SetWindowScale{plug}, ::GetColorTheme{plug},
                                        ::SetColorTheme{plug}, AddUpdateMenuItems{pill}, OnUpdateMenuItem{pill}},
                                       kUlvantoVersion);
  g.AttachControl(h.settings);
  g.AttachControl(pill);
  h.pill = pill;
  PresetBarCallbacks callbacks;
  callbacks.listUserNames = ListUserPresetNames{plug};
  callbacks.currentName = GetCurrentPresetName{plug};
  callbacks.loadUser = LoadUserPresetByName{plug};
  callbacks.saveAs = SavePresetAs{plug};
  callbacks.deleteUser = DeleteUserPresetByName{plug};
  callbacks.isModified = ::IsPresetModified{plug};
  h.presetBar = new PresetBarControl(IRECT(0, 0, kEditorDesignWidth, 32), MakePresetBarStyle(presetBarText),
                                     std::move(callbacks), OpenSettingsMenu{h.settings});
  g.AttachControl(h.presetBar);
  return h;
}
