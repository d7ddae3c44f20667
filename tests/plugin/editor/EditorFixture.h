#pragma once
// A plug-in object with an open editor on the recording back end; the host's
// side is a component handler that records the edits.
#include <gtest/gtest.h>

#include <memory>

#include "plugin/Ulvanto.h"
#include "framework/graphics/IGraphicsRecording.h"
#include "support/RecordingHandler.h"

namespace editortest {

class EditorFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    plug = std::make_unique<Ulvanto>(iplug::InstanceInfo{});
    plug->setComponentHandler(&handler);
    g = std::make_unique<iplug::IGraphicsRecording>(*plug, 880, 382);
    plug->SetUI(g.get());
    g->AttachPanelBackground(iplug::IColor(255, 10, 10, 10));
    g->EnableMouseOver(true);
  }
  void TearDown() override
  {
    plug->mParamToUIFunc = nullptr;
    plug->SetUI(nullptr);
    g.reset();
    plug->setComponentHandler(nullptr);
    plug.reset();
  }
  // The plug-in's own editor on this graphics, built as the view builds it when it opens.
  void OpenPluginEditor()
  {
    g->RemoveAllControls();
    plug->mParamToUIFunc = [this](int idx, double n) { g->SetControlValueFromDelegate(idx, n); };
    plug->mLayoutFunc(g.get());
    plug->OnUIOpen();
  }
  template <class C> C* Attach(C* c)
  {
    g->AttachControl(c);
    c->SetValueFromDelegate(plug->GetParam(c->GetParamIdx()) ? plug->GetParam(c->GetParamIdx())->GetNormalized() : 0.0);
    return c;
  }
  // A press and release at (x, y), never taken for a double click.
  void Click(float x, float y, const iplug::IMouseMod& mod = iplug::IMouseMod(true))
  {
    t += 10.0;
    g->OnMouseDown(x, y, mod, t);
    g->OnMouseUp(x, y, mod);
  }
  void DoubleClick(float x, float y)
  {
    Click(x, y);
    g->OnMouseDown(x, y, iplug::IMouseMod(true), t + 0.1);
    g->OnMouseUp(x, y, iplug::IMouseMod(true));
  }
  // Draws a frame and returns the records of one control (by its clip rectangle).
  std::vector<iplug::DrawRecord> Drawn(const iplug::IControl* c)
  {
    g->SetAllControlsDirty();
    g->OnTick();
    std::vector<iplug::DrawRecord> out;
    for (const auto& r : g->Records())
      if (r.clip == c->GetRECT().GetPadded(0.75f))
        out.push_back(r);
    return out;
  }
  static std::vector<iplug::DrawRecord> Only(const std::vector<iplug::DrawRecord>& records, const char* op)
  {
    std::vector<iplug::DrawRecord> out;
    for (const auto& r : records)
      if (r.op == op)
        out.push_back(r);
    return out;
  }
  void Set(int idx, double plain) { plug->GetParam(idx)->Set(plain); }
  double Value(int idx) const { return plug->GetParam(idx)->Value(); }

  testsupport::RecordingHandler handler;
  std::unique_ptr<Ulvanto> plug;
  std::unique_ptr<iplug::IGraphicsRecording> g;
  double t = 0.0;
};

} // namespace editortest
