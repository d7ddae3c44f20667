#pragma once
// What a plug-in hands to the framework base: its configuration.
#include <cstdint>

namespace iplug {

enum EPlugType
{
  kEffect = 0,
  kInstrument = 1,
  kMIDIEffect = 2
};

// Four characters packed with the first one in the most significant byte.
constexpr int32_t FourCC(char a, char b, char c, char d)
{
  return static_cast<int32_t>(
    (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
    (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

struct Config
{
  int nParams = 0;
  int nPresets = 1;
  const char* channelIOStr = "2-2";
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0; // major << 16 | minor << 8 | fix
  int32_t uniqueID = 0;
  int32_t mfrID = 0;
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = true;
  EPlugType plugType = kEffect;
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int plugMinWidth = 0;
  int plugMinHeight = 0;
  int plugMaxWidth = 0;
  int plugMaxHeight = 0;
  bool plugHostResize = false;
  const char* bundleID = "";
  const char* appGroupID = "";
};

// Per-instance information from the module's create function.
struct InstanceInfo
{
};

} // namespace iplug
