#include "framework/platform/Platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Defines the known-folder IDs here instead of linking uuid.lib.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <cwchar>

namespace iplug::platform {

namespace {

std::wstring Widen(const char* s)
{
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  if (n <= 1)
    return {};
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

// Unpaired surrogates become U+FFFD.
std::string Narrow(const wchar_t* w, size_t len)
{
  if (len == 0)
    return {};
  const int wn = static_cast<int>(len);
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, wn, nullptr, 0, nullptr, nullptr);
  if (n <= 0)
    return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, wn, s.data(), n, nullptr, nullptr);
  return s;
}

// "X:\..." or "\\server\share\...".
bool IsAbsolute(const std::wstring& p)
{
  const bool drive = p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) &&
                     p[1] == L':' && (p[2] == L'\\' || p[2] == L'/');
  const bool unc = p.size() >= 3 && p[0] == L'\\' && p[1] == L'\\' && p[2] != L'\\';
  return drive || unc;
}

} // namespace

std::optional<std::string> GetEnv(const char* name)
{
  if (!name || !*name)
    return std::nullopt;
  const std::wstring wname = Widen(name);
  if (wname.empty() || wname.find(L'=') != std::wstring::npos)
    return std::nullopt;
  std::wstring value(256, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt)
  {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0)
    {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
      return std::string(); // set but empty
    }
    if (n < value.size())
      return Narrow(value.data(), n);
    value.assign(n, L'\0'); // n includes the terminator here
  }
  return std::nullopt;
}

std::string UserLocalAppDataFolder()
{
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
    folder = path;
  CoTaskMemFree(path);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
    folder.pop_back();
  if (!IsAbsolute(folder))
    return {};
  return Narrow(folder.data(), folder.size());
}

void* ThisModule()
{
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

const char* ModuleLoadName()
{
  static const std::string name = [] {
    char text[96] = {};
    std::snprintf(text, sizeof text, "%s-%p", IPLUG_WINDOW_CLASS_BASE, ThisModule());
    return std::string(text);
  }();
  return name.c_str();
}

int64_t CoarseMonotonicNs()
{
  // The performance counter behind the steady clock is cheap to read here.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

} // namespace iplug::platform
