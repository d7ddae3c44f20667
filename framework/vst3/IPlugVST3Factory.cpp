#include "framework/vst3/IPlugVST3Factory.h"

#include <cstring>
#include <mutex>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include "framework/platform/Utf8.h"

using namespace Steinberg;

namespace iplug {

std::array<uint8_t, 16> ClassIdBytes(const std::array<uint32_t, 4>& w)
{
  std::array<uint8_t, 16> b{};
  auto byte = [](uint32_t v, int shift) { return static_cast<uint8_t>((v >> shift) & 0xFF); };
  b[0] = byte(w[0], 0);
  b[1] = byte(w[0], 8);
  b[2] = byte(w[0], 16);
  b[3] = byte(w[0], 24);
  b[4] = byte(w[1], 16);
  b[5] = byte(w[1], 24);
  b[6] = byte(w[1], 0);
  b[7] = byte(w[1], 8);
  for (int k = 0; k < 4; ++k)
  {
    b[8 + k] = byte(w[2], 24 - 8 * k);
    b[12 + k] = byte(w[3], 24 - 8 * k);
  }
  return b;
}

namespace {

void CopyAscii(char8* dst, const char* src, size_t cap)
{
  std::strncpy(dst, src ? src : "", cap - 1);
  dst[cap - 1] = 0;
}

class PluginFactory final : public IPluginFactory3
{
public:
  explicit PluginFactory(const PluginClassInfo& info) : mInfo(info) { mCid = ClassIdBytes(info.cidWords); }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = static_cast<IPluginFactory3*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
  {
    if (!info)
      return kInvalidArgument;
    *info = {};
    CopyAscii(info->vendor, mInfo.factoryVendor, PFactoryInfo::kNameSize);
    CopyAscii(info->url, mInfo.factoryUrl, PFactoryInfo::kURLSize);
    CopyAscii(info->email, mInfo.factoryEmail, PFactoryInfo::kEmailSize);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
  }
  int32 PLUGIN_API countClasses() override { return 1; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
  {
    if (index != 0 || !info)
      return kInvalidArgument;
    *info = {};
    std::memcpy(info->cid, mCid.data(), 16);
    info->cardinality = PClassInfo::kManyInstances;
    CopyAscii(info->category, mInfo.category, PClassInfo::kCategorySize);
    CopyAscii(info->name, mInfo.name, PClassInfo::kNameSize);
    return kResultOk;
  }
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
  {
    if (index != 0 || !info)
      return kInvalidArgument;
    *info = {};
    std::memcpy(info->cid, mCid.data(), 16);
    info->cardinality = PClassInfo::kManyInstances;
    CopyAscii(info->category, mInfo.category, PClassInfo::kCategorySize);
    CopyAscii(info->name, mInfo.name, PClassInfo::kNameSize);
    info->classFlags = static_cast<uint32>(mInfo.classFlags);
    CopyAscii(info->subCategories, mInfo.subCategories, PClassInfo2::kSubCategoriesSize);
    CopyAscii(info->vendor, mInfo.classVendor, PClassInfo2::kVendorSize);
    CopyAscii(info->version, mInfo.version, PClassInfo2::kVersionSize);
    CopyAscii(info->sdkVersion, mInfo.sdkVersion, PClassInfo2::kVersionSize);
    return kResultOk;
  }
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
  {
    if (index != 0 || !info)
      return kInvalidArgument;
    *info = {};
    std::memcpy(info->cid, mCid.data(), 16);
    info->cardinality = PClassInfo::kManyInstances;
    CopyAscii(info->category, mInfo.category, PClassInfo::kCategorySize);
    platform::CopyUtf8ToUtf16(mInfo.name, reinterpret_cast<char16_t*>(info->name), PClassInfo::kNameSize);
    info->classFlags = static_cast<uint32>(mInfo.classFlags);
    CopyAscii(info->subCategories, mInfo.subCategories, PClassInfo2::kSubCategoriesSize);
    platform::CopyUtf8ToUtf16(mInfo.classVendor, reinterpret_cast<char16_t*>(info->vendor), PClassInfo2::kVendorSize);
    platform::CopyUtf8ToUtf16(mInfo.version, reinterpret_cast<char16_t*>(info->version), PClassInfo2::kVersionSize);
    platform::CopyUtf8ToUtf16(mInfo.sdkVersion, reinterpret_cast<char16_t*>(info->sdkVersion),
                              PClassInfo2::kVersionSize);
    return kResultOk;
  }
  tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
  {
    if (!obj)
      return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid || std::memcmp(cid, mCid.data(), 16) != 0 || !mInfo.create)
      return kNoInterface;
    FUnknown* instance = nullptr;
    {
      // Instances are built one at a time in the whole process.
      static std::mutex sCreateMutex;
      std::lock_guard<std::mutex> lock(sCreateMutex);
      instance = mInfo.create();
    }
    if (!instance)
      return kOutOfMemory;
    TUID tiid;
    std::memcpy(tiid, iid, sizeof(TUID));
    const tresult r = instance->queryInterface(tiid, obj);
    instance->release();
    return r == kResultOk ? kResultOk : kNoInterface;
  }

private:
  const PluginClassInfo& mInfo;
  std::array<uint8_t, 16> mCid{};
};

std::mutex gFactoryMutex;
PluginFactory* gFactory = nullptr;
uint32 gFactoryRefs = 0;

uint32 PLUGIN_API PluginFactory::addRef()
{
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  return ++gFactoryRefs;
}

uint32 PLUGIN_API PluginFactory::release()
{
  PluginFactory* dead = nullptr;
  uint32 r = 0;
  {
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    r = gFactoryRefs > 0 ? --gFactoryRefs : 0;
    if (r == 0 && gFactory == this)
    {
      dead = gFactory;
      gFactory = nullptr;
    }
  }
  delete dead;
  return r;
}

} // namespace

IPluginFactory* GetFactoryInstance()
{
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  if (!gFactory)
  {
    gFactory = new PluginFactory(GetPluginClassInfo());
    gFactoryRefs = 1;
  }
  else
    ++gFactoryRefs;
  return gFactory;
}

} // namespace iplug
