#pragma once
// One queryInterface for the SDK interfaces our objects implement.
#include "pluginterfaces/base/funknown.h"

namespace iplug {

// queryInterface of an object that implements the interfaces First, Rest...: the
// matching interface pointer (First also answers FUnknown), counted once more, or
// kNoInterface with *obj cleared.
template <class First, class... Rest, class T>
Steinberg::tresult QueryInterfaces(T* self, const Steinberg::TUID iid, void** obj)
{
  using Steinberg::FUnknownPrivate::iidEqual;
  if (!obj)
    return Steinberg::kInvalidArgument;
  *obj = nullptr;
  if (iidEqual(iid, First::iid) || iidEqual(iid, Steinberg::FUnknown::iid))
    *obj = static_cast<First*>(self);
  else
    ((*obj == nullptr && iidEqual(iid, Rest::iid) ? (void)(*obj = static_cast<Rest*>(self)) : (void)0), ...);
  if (*obj == nullptr)
    return Steinberg::kNoInterface;
  self->addRef();
  return Steinberg::kResultOk;
}

} // namespace iplug
