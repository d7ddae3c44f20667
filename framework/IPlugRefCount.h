#pragma once
// The reference count of an object that implements SDK interfaces: it starts at one
// and the object deletes itself when the count drops to zero.
#include <atomic>
#include <cstdint>

namespace iplug {

class RefCount
{
public:
  uint32_t AddRef() { return ++mCount; }
  // The count after this release; at zero `self` is deleted.
  template <class T> uint32_t Release(T* self)
  {
    const uint32_t left = --mCount;
    if (left == 0)
      delete self;
    return left;
  }

private:
  std::atomic<uint32_t> mCount{1};
};

} // namespace iplug
