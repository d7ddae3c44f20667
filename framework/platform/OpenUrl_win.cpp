#include "framework/platform/OpenUrl.h"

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
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url, -1, nullptr, 0);
  if (n <= 1)
    return false;
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url, -1, w.data(), n);
  // The address is the one thing opened; its protocol handler (the browser) takes it.
  const HINSTANCE r = ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(r) > 32;
}

} // namespace iplug::platform
