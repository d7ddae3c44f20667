/*
 * Carries requests from the preset bar, settings menu and update pill to the plug-in, and its
 * answers back. Presets are named by text in the editor, so loading and deleting first turn the
 * name into an entry of a freshly read list. Saving passes the name straight on, and the plug-in
 * decides whether to ask about replacing.
 */
#include "plugin/editor/EditorBindings.h"

#include "plugin/Ulvanto.h"
#include "plugin/editor/HeaderControls.h"
#include "framework/graphics/IGraphics.h"

namespace {

template <class Action> void WithListedPreset(Ulvanto& plug, const std::string& name, Action action)
{
  for (const auto& entry : plug.ListUserPresets())
    if (entry.name == name)
    {
      // The entry lives in the temporary list, which lasts until the loop is left, so action must
      // not keep the reference.
      action(entry);
      return;
    }
}

} // namespace

std::vector<std::string> ListUserPresetNames::operator()() const
{
  std::vector<std::string> names;
  for (auto& entry : plug.ListUserPresets())
    names.push_back(std::move(entry.name));
  return names;
}

std::string GetCurrentPresetName::operator()() const { return plug.CurrentPresetName(); }

void LoadUserPresetByName::operator()(const std::string& name) const
{
  WithListedPreset(plug, name, [this](const auto& entry) { plug.LoadUserPreset(entry); });
}

void SavePresetAs::operator()(const std::string& name) const { plug.RequestPresetSave(name); }

void DeleteUserPresetByName::operator()(const std::string& name) const
{
  WithListedPreset(plug, name, [this](const auto& entry) { plug.DeleteUserPreset(entry); });
}

bool IsPresetModified::operator()() const { return plug.IsPresetModified(); }

float GetWindowScale::operator()() const { return plug.GetWindowScale(); }
void SetWindowScale::operator()(float scale) const { plug.SetWindowScale(scale); }
int GetColorTheme::operator()() const { return plug.ColorTheme(); }
void SetColorTheme::operator()(int theme) const { plug.SetColorTheme(theme); }

void PlaceTitleBesideUpdatePill::operator()(const iplug::IRECT& pill) const
{
  iplug::IGraphics* g = plug.GetUI();
  iplug::IControl* title = g ? g->GetControlWithTag(titleTag) : nullptr;
  // There is nothing to place while no editor is open or no control has the tag.
  if (!title)
    return;
  const float right = pill.Empty() ? kTitleRect.R : pill.L - 10.f;
  title->SetTargetAndDrawRECTs(iplug::IRECT(kTitleRect.L, kTitleRect.T, right, kTitleRect.B));
  title->OnMouseOut();
  title->OnResize();
  // A shortened title no longer covers its old area, so everything is redrawn to clear it.
  g->SetAllControlsDirty();
}
