/*
 * Stands in for the plug-in behind an editor and appends a short text for each overridden call to
 * one list, in call order. A test can then compare a whole gesture, such as "begin 0", "send 0",
 * "end 0", and clear the list before the next one.
 */
#pragma once
// A delegate that records what the editor asks of the plug-in.
#include <string>
#include <vector>

#include "framework/IPlugEditorDelegate.h"
#include "framework/IPlugParameter.h"

namespace test {

class FakeDelegate : public iplug::IEditorDelegate
{
public:
  explicit FakeDelegate(int nParams = 2) : IEditorDelegate(nParams)
  {
    // The default of 25 in 0 to 100 is 0.25 normalized.
    for (int i = 0; i < nParams; ++i)
      if (iplug::IParam* p = GetParam(i))
        p->InitDouble("param", 25.0, 0.0, 100.0, 0.01);
    SetEditorSize(880, 382);
  }

  void BeginInformHostOfParamChangeFromUI(int idx) override { Log(Tagged("begin ", idx)); }
  void SendParameterValueFromUI(int idx, double v) override
  {
    // The parameter takes the value as well, so later reads agree with what the UI sent.
    if (iplug::IParam* p = GetParam(idx))
      p->SetNormalized(v);
    Log(Tagged("send ", idx));
    lastSent = v;
  }
  void EndInformHostOfParamChangeFromUI(int idx) override { Log(Tagged("end ", idx)); }
  bool PopupHostContextMenuForParam(iplug::PlugViewHandle*, int idx, float, float) override
  {
    Log(Tagged("menu ", idx));
    return true;
  }
  void OnUIOpen() override { Log("OnUIOpen"); }
  void OnUIClose() override { Log("OnUIClose"); }
  void OnParentWindowResize(int w, int h) override
  {
    Log("OnParentWindowResize " + std::to_string(w) + "x" + std::to_string(h));
  }

  void Log(const std::string& s) { events.push_back(s); }
  static std::string Tagged(const char* what, int idx)
  {
    std::string s(what);
    s += std::to_string(idx);
    return s;
  }
  std::vector<std::string> events;
  // Starts outside the normalized range 0 to 1, so -1 means nothing was sent yet.
  double lastSent = -1.0;
};

} // namespace test
