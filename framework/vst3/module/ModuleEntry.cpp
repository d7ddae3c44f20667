// The module's exported entry points; nothing else leaves the module.
#include "framework/vst3/IPlugVST3Factory.h"

#if defined(_WIN32)
#define ULV_EXPORT extern "C" __declspec(dllexport)
#else
#define ULV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

ULV_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() { return iplug::GetFactoryInstance(); }

#if defined(_WIN32)
ULV_EXPORT bool InitDll() { return true; }
ULV_EXPORT bool ExitDll() { return true; }
#else
ULV_EXPORT bool ModuleEntry(void*) { return true; }
ULV_EXPORT bool ModuleExit() { return true; }
#endif
