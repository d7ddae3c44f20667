/*
 * Wraps std::string for C-style callers, taking null as empty text and limiting lengths in bytes.
 */
#pragma once
// Small growable text used by display functions and titles (UTF-8).
#include <cstdarg>
#include <cstdio>
#include <string>

namespace iplug {

class WDL_String
{
public:
  WDL_String() = default;
  WDL_String(const char* s) : mStr(s ? s : "") {}

  // A negative maxLen means no limit. The cut counts bytes and can split a multi-byte character.
  void Set(const char* s, int maxLen = -1)
  {
    mStr = s ? s : "";
    if (maxLen >= 0 && static_cast<int>(mStr.size()) > maxLen)
      mStr.resize(static_cast<size_t>(maxLen));
  }
  void Append(const char* s) { mStr += s ? s : ""; }
  const char* Get() const { return mStr.c_str(); }
  int GetLength() const { return static_cast<int>(mStr.size()); }
  void Clear() { mStr.clear(); }

#if defined(__GNUC__)
  // The format is argument 3 because the hidden this pointer counts as the first.
  __attribute__((format(printf, 3, 4)))
#endif
  void
  SetFormatted(int maxLen, const char* fmt, ...)
  {
    if (maxLen < 0)
      maxLen = 0;
    std::string buf(static_cast<size_t>(maxLen) + 1, '\0');
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buf.data(), buf.size(), fmt, args);
    va_end(args);
    if (n < 0)
      n = 0;
    // vsnprintf returns the untruncated length: with maxLen 4 and "12345", n is 5 and 4 bytes are
    // kept.
    buf.resize(static_cast<size_t>(n < maxLen ? n : maxLen));
    mStr = std::move(buf);
  }

  const std::string& Str() const { return mStr; }
  bool operator==(const WDL_String& o) const { return mStr == o.mStr; }

private:
  std::string mStr;
};

} // namespace iplug
