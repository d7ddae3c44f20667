// The plug-in's editor hooks: window size rules, scale and the open flag.
#include <cmath>

#include "editor/DesignSize.h"
#include "engine/Ulvanto.h"

#if ULVANTO_WITH_EDITOR
#include "editor/EditorWindow.h"
#include "engine/UlvantoLayout.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/vst3/IGraphicsVST3View.h"

// The graphics lambda reads mScreenScale each time it runs, not once at installation, so an editor
// opened later gets the scale of that moment.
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
  // A plain local stands in for the atomic during the call, and whatever it holds afterwards is
  // stored back as the new screen scale.
  float screenScale = mScreenScale.load();
  EditorWindow::OnParentWindowResize(*this, width, height, screenScale);
  mScreenScale.store(screenScale);
}

void Ulvanto::SetWindowScale(float scale) { EditorWindow::SetWindowScale(*this, scale); }
float Ulvanto::GetWindowScale() const { return EditorWindow::GetWindowScale(*this, mScreenScale.load()); }
void Ulvanto::OnUIOpen() { EditorWindow::OnUIOpen(*this, mUIOpen); }
void Ulvanto::RedrawEditor()
{
  // The graphics object can be absent, hence the null test; the controls are marked dirty here,
  // not drawn.
  if (iplug::IGraphics* g = GetUI(); g && mUIOpen.load())
    g->SetAllControlsDirty();
}
void Ulvanto::OnUIClose() { EditorWindow::OnUIClose(mUIOpen); }

#else

// Built without the editor: the module offers no view.
void Ulvanto::InstallEditor() {}
bool Ulvanto::ConstrainEditorResize(int&, int&) const { return true; }
void Ulvanto::FitEditorToScreen(int&, int&, int, int) const {}
void Ulvanto::OnParentWindowResize(int, int) {}
void Ulvanto::SetWindowScale(float) {}
float Ulvanto::GetWindowScale() const
{
  // A screen scale of zero or below counts as 1, which keeps the division valid. At scale 2, an
  // editor twice the design width gives a window scale of 1; without an editor width the answer is
  // also 1.
  const float scale = mScreenScale.load();
  const double s = scale > 0.f ? scale : 1.0;
  return GetEditorWidth() > 0 ? static_cast<float>(GetEditorWidth() / s / kEditorDesignWidth) : 1.f;
}
// The flag is kept even without a view, because ProcessBlock feeds the meters only while it is
// set.
void Ulvanto::OnUIOpen() { mUIOpen.store(true); }
void Ulvanto::RedrawEditor() {}
void Ulvanto::OnUIClose() { mUIOpen.store(false); }

#endif
