#pragma once
// The module's plug-in factory: one class, described by the plug-in.
#include <array>
#include <cstdint>

#include "pluginterfaces/base/ipluginbase.h"

namespace iplug {

struct PluginClassInfo
{
  // The class ID as four 32-bit words.
  std::array<uint32_t, 4> cidWords{};
  const char* name = "";
  const char* category = "Audio Module Class";
  const char* subCategories = "";
  const char* version = "";
  const char* sdkVersion = "";
  const char* classVendor = "";
  int32_t classFlags = 0;
  const char* factoryVendor = "";
  const char* factoryUrl = "";
  const char* factoryEmail = "";
  // Builds one instance and returns its IAudioProcessor interface (one reference).
  Steinberg::FUnknown* (*create)() = nullptr;
};

// Supplied by the plug-in.
const PluginClassInfo& GetPluginClassInfo();

// The 16 bytes of a class ID from its four words, in the COM-compatible order on
// every platform: word 1 least significant byte first, word 2 as bytes
// 16-23, 24-31, 0-7, 8-15, words 3 and 4 most significant byte first.
std::array<uint8_t, 16> ClassIdBytes(const std::array<uint32_t, 4>& words);

// Creates the factory on the first call and adds a reference on every later one.
Steinberg::IPluginFactory* GetFactoryInstance();

} // namespace iplug
