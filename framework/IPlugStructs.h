#pragma once
// IByteChunk: a growable little-endian byte buffer with a read position passed
// by the caller. Every read checks its bounds without integer overflow.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace iplug {

static_assert(std::endian::native == std::endian::little, "state chunks are little-endian");

class IByteChunk
{
public:
  // Appends raw bytes; returns the new size.
  int PutBytes(const void* data, int size)
  {
    if (size > 0 && data)
    {
      const auto* p = static_cast<const uint8_t*>(data);
      mBytes.insert(mBytes.end(), p, p + size);
    }
    return Size();
  }

  template <class T> int Put(const T* value)
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }

  // Reads size bytes at startPos; returns the position after them, or -1.
  int GetBytes(void* dst, int size, int startPos) const
  {
    if (startPos < 0 || size < 0 || !dst)
      return -1;
    const int64_t end = static_cast<int64_t>(startPos) + size;
    if (end > static_cast<int64_t>(mBytes.size()))
      return -1;
    if (size > 0)
      std::memcpy(dst, mBytes.data() + startPos, static_cast<size_t>(size));
    return static_cast<int>(end);
  }

  template <class T> int Get(T* dst, int startPos) const
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(dst, static_cast<int>(sizeof(T)), startPos);
  }

  // A string as int32 length plus bytes.
  int PutStr(const std::string& s)
  {
    const int32_t n = static_cast<int32_t>(s.size());
    Put(&n);
    return PutBytes(s.data(), n);
  }

  int Size() const { return static_cast<int>(mBytes.size()); }
  const uint8_t* GetData() const { return mBytes.data(); }
  uint8_t* GetData() { return mBytes.data(); }
  void Clear() { mBytes.clear(); }
  int Resize(int newSize)
  {
    mBytes.resize(newSize > 0 ? static_cast<size_t>(newSize) : 0u);
    return Size();
  }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }
  bool IsEqual(const IByteChunk& other) const { return mBytes == other.mBytes; }

private:
  std::vector<uint8_t> mBytes;
};

} // namespace iplug
