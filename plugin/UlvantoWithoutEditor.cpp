// The plug-in built without the editor: the module offers no view, and the editor's
// side of the idle tick and of parameter changes does nothing.
#include "editor/size/DesignSize.h"
#include "plugin/Ulvanto.h"

void Ulvanto::InstallEditor() {}
bool Ulvanto::ConstrainEditorResize(int&, int&) const { return true; }
void Ulvanto::FitEditorToScreen(int&, int&, int, int) const {}
void Ulvanto::OnParentWindowResize(int, int) {}
void Ulvanto::SetWindowScale(float) {}
float Ulvanto::GetWindowScale() const
{
  const float scale = mEditorWindow.CachedScreenScale();
  const double s = scale > 0.f ? scale : 1.0;
  return GetEditorWidth() > 0 ? static_cast<float>(GetEditorWidth() / s / kEditorDesignWidth) : 1.f;
}
void Ulvanto::OnUIOpen() { mEditorWindow.SetUIOpen(true); }
void Ulvanto::RedrawEditor() {}
void Ulvanto::OnUIClose() { mEditorWindow.OnUIClose(); }

// A rebuild request finds no editor and is dropped.
void Ulvanto::IdleEditorFrame() { mRelayoutRequested.store(false); }
void Ulvanto::ShowTrackTitle() {}
void Ulvanto::IdleEditorReadouts() {}
void Ulvanto::ShowParamInEditor(int) {}
void Ulvanto::ShowValueInControls(int, double) {}
