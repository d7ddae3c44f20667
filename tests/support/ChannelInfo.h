/*
 * Stands in for the attribute list a host passes to a plug-in, with three values fixed at
 * construction. The plug-in asks by key through getInt or getString, and other keys, types and
 * writes are answered with kResultFalse. Reference counting has no effect, so the test that
 * creates the object owns it and must keep it alive while the plug-in may use it.
 */
#pragma once
// The host's channel context as setChannelContextInfos reads it: track name, index, colour.
#include <algorithm>
#include <cstring>
#include <string>

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"

namespace testsupport {

// Just what setChannelContextInfos reads.
class ChannelInfo final : public Steinberg::Vst::IAttributeList
{
public:
  // The name is copied, so the caller's string may go away afterwards.
  ChannelInfo(const std::u16string& name, Steinberg::int64 index, Steinberg::int64 color)
      : mName(name), mIndex(index), mColor(color)
  {
  }
  Steinberg::tresult PLUGIN_API getInt(Steinberg::Vst::IAttributeList::AttrID id, Steinberg::int64& value) override
  {
    // Keys are C strings, so they are compared by content, not by pointer. For an unknown key the
    // caller's value stays untouched.
    if (std::strcmp(id, Steinberg::Vst::ChannelContext::kChannelIndexKey) == 0)
      value = mIndex;
    else if (std::strcmp(id, Steinberg::Vst::ChannelContext::kChannelColorKey) == 0)
      value = mColor;
    else
      return Steinberg::kResultFalse;
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API getString(Steinberg::Vst::IAttributeList::AttrID id, Steinberg::Vst::TChar* string,
                                          Steinberg::uint32 sizeInBytes) override
  {
    // Below two bytes there is no room even for the terminator, and the unsigned subtraction in
    // the length below would wrap around.
    if (std::strcmp(id, Steinberg::Vst::ChannelContext::kChannelNameKey) != 0 || sizeInBytes < 2)
      return Steinberg::kResultFalse;
    // The size is in bytes and a character takes two, with one kept for the terminator: 20 bytes
    // hold at most 9 characters, and a longer name is cut.
    const size_t n = std::min<size_t>(mName.size(), sizeInBytes / 2 - 1);
    std::memcpy(string, mName.data(), n * 2);
    string[n] = 0;
    return Steinberg::kResultOk;
  }
  // The setters refuse, so a reader cannot change what the next query returns.
  Steinberg::tresult PLUGIN_API setInt(Steinberg::Vst::IAttributeList::AttrID, Steinberg::int64) override
  {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API setFloat(Steinberg::Vst::IAttributeList::AttrID, double) override
  {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API getFloat(Steinberg::Vst::IAttributeList::AttrID, double&) override
  {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API setString(Steinberg::Vst::IAttributeList::AttrID, const Steinberg::Vst::TChar*) override
  {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API setBinary(Steinberg::Vst::IAttributeList::AttrID, const void*,
                                          Steinberg::uint32) override
  {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API getBinary(Steinberg::Vst::IAttributeList::AttrID, const void*&,
                                          Steinberg::uint32&) override
  {
    return Steinberg::kResultFalse;
  }
  // The out pointer is cleared before the refusal, as callers of this interface expect. No
  // interface is offered, not even the attribute list itself.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  // A constant count means that release never deletes, which lets the object live on the stack.
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
  std::u16string mName;
  Steinberg::int64 mIndex, mColor;
};

} // namespace testsupport
