// The plug-in's editor hooks: window size rules, scale and the open flag.
#include "plugin/Ulvanto.h"
#include "plugin/editor/UlvantoLayout.h"
#include "framework/graphics/IGraphics.h"
#include "framework/vst3/view/IGraphicsVST3View.h"

// Only stores the functions; graphics and layout are made when they are called. Both hold this
// plug-in by pointer or reference, so they must not be called after it is gone.
void Ulvanto::InstallEditor()
{
  mMakeGraphicsFunc = [this] { return mEditorWindow.MakeGraphics(); };
  mLayoutFunc = LayoutEditorFunc{*this};
  SetViewFactory(&iplug::MakeVST3View);
}

bool Ulvanto::ConstrainEditorResize(int& width, int& height) const
{
  return mEditorWindow.ConstrainEditorResize(width, height);
}

void Ulvanto::FitEditorToScreen(int& width, int& height, int workWidth, int workHeight) const
{
  mEditorWindow.FitEditorToScreen(width, height, workWidth, workHeight);
}

void Ulvanto::OnParentWindowResize(int width, int height) { mEditorWindow.OnParentWindowResize(width, height); }

void Ulvanto::SetWindowScale(float scale) { mEditorWindow.SetWindowScale(scale); }
float Ulvanto::GetWindowScale() const { return mEditorWindow.GetWindowScale(); }
void Ulvanto::OnUIOpen() { mEditorWindow.OnUIOpen(); }
// Marks the controls for repainting without rebuilding them, and does nothing unless graphics
// exist and the editor window counts as open.
void Ulvanto::RedrawEditor()
{
  if (iplug::IGraphics* g = GetUI(); g && mEditorWindow.IsUIOpen())
    g->SetAllControlsDirty();
}
void Ulvanto::OnUIClose() { mEditorWindow.OnUIClose(); }
