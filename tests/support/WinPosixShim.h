#pragma once
// setenv and unsetenv for the Windows cross build of the tests (force-included
// there). Changes reach both the C runtime and the Win32 environment block that
// the platform layer reads; there, an empty value stays set, as on POSIX.
#if defined(_WIN32)
#include <winsock2.h> // before windows.h, for the tests that use sockets
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

namespace winposix {
inline std::wstring Widen(const char* s)
{
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(w.size() - 1);
  return w;
}
} // namespace winposix

inline int setenv(const char* name, const char* value, int overwrite)
{
  if (!overwrite && std::getenv(name))
    return 0;
  _putenv_s(name, value);
  return SetEnvironmentVariableW(winposix::Widen(name).c_str(), winposix::Widen(value).c_str()) ? 0 : -1;
}

inline int unsetenv(const char* name)
{
  _putenv_s(name, "");
  return SetEnvironmentVariableW(winposix::Widen(name).c_str(), nullptr) || GetLastError() == ERROR_ENVVAR_NOT_FOUND
           ? 0
           : -1;
}
#endif
