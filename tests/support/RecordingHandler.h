/*
 * Edit callbacks go into one list and restart flags into another, and both answer kResultOk, so a
 * test can compare afterwards what the plug-in sent. The order of a restart relative to an edit is
 * not kept. The lists grow without a lock, so calls and reads belong on one thread.
 */
#pragma once
// A component handler that records what a plug-in object tells the host.
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace testsupport {

class RecordingHandler : public Steinberg::Vst::IComponentHandler
{
public:
  struct Edit
  {
    char kind; // b, p or e
    Steinberg::Vst::ParamID id;
    // 0.0 for b and e, whose calls carry no value.
    double value;
  };
  std::vector<Edit> edits;
  std::vector<Steinberg::int32> restarts;

  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override { return Record('b', id, 0.0); }
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override
  {
    return Record('p', id, v);
  }
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override { return Record('e', id, 0.0); }
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
  {
    restarts.push_back(flags);
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  // The count is constant and release deletes nothing: the test owns the handler and must keep it
  // alive for as long as the plug-in object may call it.
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  // The edits as "b1 p1 e1".
  std::string Kinds() const
  {
    std::string s;
    for (const Edit& e : edits)
    {
      if (!s.empty())
        s += ' ';
      s += e.kind;
      s += std::to_string(e.id);
    }
    return s;
  }

private:
  Steinberg::tresult Record(char kind, Steinberg::Vst::ParamID id, double v)
  {
    edits.push_back({kind, id, v});
    return Steinberg::kResultOk;
  }
};

} // namespace testsupport
