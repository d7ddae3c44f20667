#include "framework/platform/OpenUrl.h"
#include "framework/platform/Utf8.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

namespace iplug::platform {

bool OpenURL(const char* url)
{
  if (!IsWebAddress(url))
    return false;
  if (!*url || !IsValidUtf8(url))
    return false;
  const std::wstring w = Utf8ToWide(url);
  // The address is the one thing opened; its protocol handler (the browser) takes it.
  const HINSTANCE r = ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(r) > 32;
}

} // namespace iplug::platform
