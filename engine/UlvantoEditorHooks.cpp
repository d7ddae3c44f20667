// The plug-in's editor hooks: window size rules, scale and the open flag.
#include <cmath>

#include "engine/Ulvanto.h"

#if ULVANTO_WITH_EDITOR
#include "editor/EditorWindow.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IGraphicsVST3View.h"

void Ulvanto::InstallEditor()
{
  mMakeGraphicsFunc = [this] { return EditorWindow::MakeGraphics(*this, mScreenScale); };
  mLayoutFunc = [](iplug::IGraphics* g) { EditorWindow::LayoutWindowFrame(g); };
  SetViewFactory(&iplug::MakeVST3View);
}

bool Ulvanto::EditorLogicalSize(int32_t& width, int32_t& height) const
{
  const iplug::IGraphics* g = GetUI();
  if (!g)
    return false;
  width = static_cast<int32_t>(g->Width() * g->GetDrawScale());
  height = static_cast<int32_t>(g->Height() * g->GetDrawScale());
  return true;
}

bool Ulvanto::ConstrainEditorResize(int& width, int& height) const
{
  return EditorWindow::ConstrainEditorResize(width, height, EditorWindow::ScreenScale(*this, mScreenScale));
}

void Ulvanto::OnParentWindowResize(int width, int height)
{
  EditorWindow::OnParentWindowResize(*this, width, height, mScreenScale);
}

void Ulvanto::SetWindowScale(float scale) { EditorWindow::SetWindowScale(*this, scale); }
float Ulvanto::GetWindowScale() const { return EditorWindow::GetWindowScale(*this, mScreenScale); }
void Ulvanto::OnUIOpen() { EditorWindow::OnUIOpen(*this, mUIOpen); }
void Ulvanto::OnUIClose() { EditorWindow::OnUIClose(mUIOpen); }

#else

// Built without the editor: the module offers no view.
void Ulvanto::InstallEditor() {}
bool Ulvanto::EditorLogicalSize(int32_t&, int32_t&) const { return false; }
bool Ulvanto::ConstrainEditorResize(int&, int&) const { return true; }
void Ulvanto::OnParentWindowResize(int, int) {}
void Ulvanto::SetWindowScale(float) {}
float Ulvanto::GetWindowScale() const
{
  const double s = mScreenScale > 0.f ? mScreenScale : 1.0;
  return GetEditorWidth() > 0 ? static_cast<float>(GetEditorWidth() / s / 880.0) : 1.f;
}
void Ulvanto::OnUIOpen() { mUIOpen.store(true); }
void Ulvanto::OnUIClose() { mUIOpen.store(false); }

#endif
