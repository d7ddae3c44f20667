#pragma once
// The plug-in base: configuration, parameters, state and the plug-in hooks.
#include <string>

#include "framework/IPlugConfig.h"
#include "framework/IPlugEditorDelegate.h"
#include "framework/IPlugStructs.h"

namespace iplug {

class IPluginBase : public IEditorDelegate
{
public:
  explicit IPluginBase(const Config& config);
  ~IPluginBase() override;

  const Config& GetConfig() const { return mConfig; }
  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  int GetPluginVersion() const { return mConfig.vendorVersion; }
  // "major.minor.fix"
  std::string GetPluginVersionStr() const;

  // Audio side; may run on the audio thread.
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1) { OnParamChange(paramIdx); }
  virtual void OnParamChange(int paramIdx) {}
  // Calls OnParamChange for every parameter, and OnParamChangeUI on the UI thread
  // (elsewhere it asks for a UI refresh instead).
  virtual void OnParamReset(EParamSource source);
  virtual void OnIdle() {}
  // UI thread, once a host or editor call that may have changed parameters is done
  // (setParamNormalized, setState, an edit in the editor): the place to tell the
  // host what follows from the new values, such as the latency.
  virtual void OnParamChangesDoneUI() {}

  // State: by default the bare parameter values.
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }
  // The position UnserializeState would return for this chunk, or -1 where it would
  // fail; changes nothing, so a state can be checked whole before any of it is applied.
  virtual int MeasureState(const IByteChunk& chunk, int startPos) const { return MeasureParams(chunk, startPos); }

  // Every parameter's value as a double, in index order.
  bool SerializeParams(IByteChunk& chunk) const;
  // Reads them back (all or nothing) through Constrain, then OnParamReset(kPresetRecall);
  // returns the position after the values, or -1 with nothing changed: also when a
  // value is not a number inside its parameter's range.
  int UnserializeParams(const IByteChunk& chunk, int startPos);
  // The position after the values UnserializeParams would read, or -1.
  int MeasureParams(const IByteChunk& chunk, int startPos) const;

protected:
  Config mConfig;
  std::string mPluginName, mProductName, mMfrName;
};

} // namespace iplug
