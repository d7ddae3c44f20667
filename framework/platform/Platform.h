#pragma once
// Operating-system services behind one interface; PlatformName_linux.cpp and
// PlatformName_win.cpp implement it side by side.
#include <optional>
#include <string>

namespace iplug::platform {

// An environment variable as UTF-8; nullopt when it is not set.
std::optional<std::string> GetEnv(const char* name);

// The user's local application-data folder as an absolute UTF-8 path (Linux:
// $XDG_DATA_HOME when it is absolute, else $HOME/.local/share; Windows: the
// LocalAppData known folder). Empty when there is none: never a relative path.
std::string UserLocalAppDataFolder();

} // namespace iplug::platform
