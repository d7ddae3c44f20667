// The plug-in's editor hooks: window size rules, scale and the open flag.
#include "editor/EditorWindow.h"
#include "plugin/Ulvanto.h"
#include "plugin/editor/UlvantoLayout.h"
#include "framework/graphics/IGraphics.h"
#include "framework/vst3/view/IGraphicsVST3View.h"

void Ulvanto::InstallEditor()
{
  mMakeGraphicsFunc = [this] { return EditorWindow::MakeGraphics(*this, mScreenScale.load()); };
  mLayoutFunc = LayoutEditorFunc{*this};
  SetViewFactory(&iplug::MakeVST3View);
}

bool Ulvanto::ConstrainEditorResize(int& width, int& height) const
{
  return EditorWindow::ConstrainEditorResize(width, height, EditorWindow::ScreenScale(*this, mScreenScale.load()));
}

void Ulvanto::FitEditorToScreen(int& width, int& height, int workWidth, int workHeight) const
{
  EditorWindow::FitEditorToScreen(width, height, workWidth, workHeight,
                                  EditorWindow::ScreenScale(*this, mScreenScale.load()));
}

void Ulvanto::OnParentWindowResize(int width, int height)
{
  float screenScale = mScreenScale.load();
  EditorWindow::OnParentWindowResize(*this, width, height, screenScale);
  mScreenScale.store(screenScale);
}

void Ulvanto::SetWindowScale(float scale) { EditorWindow::SetWindowScale(*this, scale); }
float Ulvanto::GetWindowScale() const { return EditorWindow::GetWindowScale(*this, mScreenScale.load()); }
void Ulvanto::OnUIOpen() { EditorWindow::OnUIOpen(*this, mUIOpen); }
void Ulvanto::RedrawEditor()
{
  if (iplug::IGraphics* g = GetUI(); g && mUIOpen.load())
    g->SetAllControlsDirty();
}
void Ulvanto::OnUIClose() { EditorWindow::OnUIClose(mUIOpen); }
