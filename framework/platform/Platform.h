#pragma once
// Operating-system services behind one interface; PlatformName_linux.cpp and
// PlatformName_win.cpp implement it side by side.
#include <cstdint>
#include <optional>
#include <string>

namespace iplug::platform {

// An environment variable as UTF-8; nullopt when it is not set.
std::optional<std::string> GetEnv(const char* name);

// The user's local application-data folder as an absolute UTF-8 path (Linux:
// $XDG_DATA_HOME when it is absolute, else $HOME/.local/share; Windows: the
// LocalAppData known folder). Empty when there is none: never a relative path.
std::string UserLocalAppDataFolder();

// A monotonic clock in nanoseconds for timing of a few milliseconds' resolution, cheap
// enough to read on the audio thread (Linux: the coarse monotonic clock, read without
// the timer hardware; Windows: the steady clock).
int64_t CoarseMonotonicNs();

#if defined(_WIN32)
// The module the framework is linked into (an HMODULE), and a name for this build and
// this load of it ("<project>-<version>-<module address>"): window classes named with
// it are never shared by two builds in one process or by a reload at another address.
void* ThisModule();
const char* ModuleLoadName();
#endif

} // namespace iplug::platform
