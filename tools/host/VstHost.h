#pragma once
// A small VST3 host: loads a bundle through its module entry and factory, like a
// DAW, and drives one plug-in instance through its VST3 interfaces.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

namespace vsthost {

struct ParamInfo
{
  uint32_t id = 0;
  std::string title;
  std::string units;
  int stepCount = 0;
  double defaultNormalized = 0.0;
  int32_t flags = 0;
};

struct ClassInfo
{
  std::array<uint8_t, 16> cid{};
  std::string name, category, subCategories, vendor, version, sdkVersion;
  int32_t cardinality = 0;
  uint32_t classFlags = 0;
};

struct FactoryInfo
{
  std::string vendor, url, email;
  int32_t flags = 0;
};

// What the plug-in asked of the host through the component handler.
struct HandlerLog
{
  struct Edit
  {
    char kind; // 'b'egin, 'p'erform, 'e'nd
    uint32_t id;
    double value;
  };
  std::vector<Edit> edits;
  std::vector<int32_t> restarts;
  // Called inside each restartComponent, as a host answers it (after it is logged).
  std::function<void(int32_t flags)> onRestart;
};

// What the host offers the plug-in.
struct HostOptions
{
  // Linux: a run loop (Linux::IRunLoop) in the host context. Many hosts offer none.
  bool runLoop = true;
};

// One loaded module.
// A component's state through a stream in memory, as a host saves and restores it.
std::vector<uint8_t> GetComponentState(Steinberg::Vst::IComponent& component);
Steinberg::tresult SetComponentState(Steinberg::Vst::IComponent& component, const std::vector<uint8_t>& bytes);

class Module
{
public:
  // Loads BUNDLE.vst3 (or a path to the library itself); error text on failure.
  static std::unique_ptr<Module> Load(const std::string& bundlePath, std::string& error);
  ~Module();

  Steinberg::IPluginFactory* Factory() const { return mFactory; }
  FactoryInfo GetFactoryInfo() const;
  std::vector<ClassInfo> GetClasses() const;
  // The raw export, for tests of the entry point itself (adds a reference).
  Steinberg::IPluginFactory* CallGetPluginFactory() const;

private:
  Module() = default;
  void* mLib = nullptr;
  Steinberg::IPluginFactory* mFactory = nullptr;
  using GetFactoryProc = Steinberg::IPluginFactory* (*)();
  GetFactoryProc mGetFactory = nullptr;
};

class HostContext;
class ParameterChanges;

struct ProcessConfig
{
  double sampleRate = 48000.0;
  int maxBlock = 1024;
  int channels = 2;
  bool float64 = false;
  bool offline = false;
};

// One plug-in instance, driven as a host drives it.
class Plugin
{
public:
  // Creates and initialises the module's first class (or the class with `cid`).
  static std::unique_ptr<Plugin> Create(Module& module, std::string& error, const uint8_t* cid = nullptr,
                                        const HostOptions& options = {});
  ~Plugin();

  Steinberg::Vst::IComponent* Component() const { return mComponent; }
  Steinberg::Vst::IAudioProcessor* Processor() const { return mProcessor; }
  Steinberg::Vst::IEditController* Controller() const { return mController; }
  HostContext& Host() { return *mHost; }
  HandlerLog& Log();

  std::vector<ParamInfo> Params() const;
  // Looks a parameter up by its title; -1 when none.
  int64_t ParamIdByTitle(const std::string& title) const;
  std::string ParamDisplay(uint32_t id, double normalized) const;
  double PlainToNormalized(uint32_t id, double plain) const;
  double NormalizedToPlain(uint32_t id, double normalized) const;

  // Bus arrangement, setupProcessing, setActive(true), setProcessing(true).
  bool Setup(const ProcessConfig& config);
  // setProcessing(false), setActive(false).
  void Stop();
  const ProcessConfig& Config() const { return mConfig; }
  int LatencySamples() const;

  // Queues a parameter change for the next process call at a sample offset.
  void QueueParam(uint32_t id, double normalized, int32_t sampleOffset = 0);
  // Processes one block in place semantics of a host: separate in and out
  // buffers (channels x frames, planar). Returns the VST3 result.
  Steinberg::tresult Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out,
                             int frames);
  Steinberg::tresult Process(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out,
                             int frames);
  // Process with no parameter changes and the given raw buffers (for edge tests).
  Steinberg::tresult ProcessRaw(Steinberg::Vst::ProcessData& data);

  std::vector<uint8_t> GetState() const;
  Steinberg::tresult SetState(const std::vector<uint8_t>& bytes);

  void SetChannelContext(const std::string& name, int64_t index, int64_t color);
  // Runs the host's timers as if `ms` milliseconds passed (idle timer, views).
  void PumpTimers(int ms);

  Steinberg::IPlugView* CreateView();

  // Called with true right before and false right after each call into the
  // plug-in's process (for real-time checks around the audio call only).
  std::function<void(bool)> onAudioCall;
  // After each block, tell the controller the values the processor received (as a
  // host's UI side does). Tests that run the UI side on another thread turn it off.
  bool syncControllerAfterProcess = true;

private:
  Plugin() = default;
  template <class T>
  Steinberg::tresult ProcessT(const std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out, int frames);

  Steinberg::Vst::IComponent* mComponent = nullptr;
  Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
  Steinberg::Vst::IEditController* mController = nullptr;
  HostContext* mHost = nullptr;
  ParameterChanges* mChanges = nullptr;
  ProcessConfig mConfig;
  bool mActive = false;
  int64_t mSamplePos = 0;
};

// A loaded module and an instance of its first class; the instance goes first.
struct LoadedPlugin
{
  std::unique_ptr<Module> module;
  std::unique_ptr<Plugin> plugin;
};
bool LoadPlugin(const std::string& bundlePath, LoadedPlugin& out, std::string& error);

// Reads and writes float WAV files (libsndfile is the caller's business); here
// only the demo material: a few seconds of music-like stereo material at `rate`.
std::vector<std::vector<float>> MakeDemoSignal(double rate, double seconds, int channels);

std::string CidToHex(const std::array<uint8_t, 16>& cid);

} // namespace vsthost
