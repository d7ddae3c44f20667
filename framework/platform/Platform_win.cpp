/*
 * Reads the environment, the known folders and the module handle through the wide Windows API and
 * converts at the border, so callers see only UTF-8. ModuleLoadName builds on ThisModule, whose
 * address tells two loads apart.
 */
#include "framework/platform/Platform.h"
#include "framework/platform/Utf8.h"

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
  const std::wstring wname = Utf8ToWide(name);
  if (wname.empty() || wname.find(L'=') != std::wstring::npos)
    return std::nullopt;
  // The value may be longer than the buffer or grow between two calls, so each retry uses the size
  // last reported; after four tries it counts as not set.
  std::wstring value(256, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt)
  {
    // A return of 0 means an empty value or a missing variable. Only the last error tells them
    // apart, so a stale one must be cleared first.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0)
    {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
      return std::string(); // set but empty
    }
    if (n < value.size())
      return WideToUtf8(value.data(), n);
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
  // Stops at three characters so that "C:\" keeps its backslash and still passes IsAbsolute.
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
    folder.pop_back();
  if (!IsAbsolute(folder))
    return {};
  return WideToUtf8(folder.data(), folder.size());
}

void* ThisModule()
{
  HMODULE module = nullptr;
  // The function's own address finds the module that contains it; the reference count is left
  // alone, so there is nothing to release.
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
