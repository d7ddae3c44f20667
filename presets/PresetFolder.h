#pragma once
// The preset folder, its sorted listing, file names made safe for Windows, the
// choice of a save path that never replaces another preset, and deletion.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "presets/PresetFormat.h"

namespace orvessa::presets {

inline constexpr const char* kDefaultPresetName = "Preset";
inline constexpr std::size_t kMaxFileNameBytes = 80;
inline constexpr int kMaxNameSuffix = 999;

// <appData>/<folderName>/Presets; empty when appData (UTF-8) is empty or not
// an absolute path, so nothing is ever written relative to the working folder.
std::filesystem::path PresetFolderIn(const std::string& appDataUtf8, const PresetFormat& format);
// The same under the platform's local application-data folder.
std::filesystem::path UserPresetFolder(const PresetFormat& format);

// Regular files (links followed) directly in folder whose extension matches
// exactly, in enumeration order. Empty when folder is not an absolute path to
// a directory or cannot be opened; an error while enumerating throws
// std::filesystem::filesystem_error.
std::vector<std::filesystem::path> ListFilesWithExtension(const std::filesystem::path& folder,
                                                          const std::string& extension);

// Every readable preset in folder, sorted by name (bytes, unsigned) and, for
// equal names, by path. May throw std::filesystem::filesystem_error.
std::vector<PresetEntry> ListPresets(const PresetFormat& format, const std::filesystem::path& folder);

// The name made safe for a file name (forbidden bytes to "-", cut to
// kMaxFileNameBytes at a UTF-8 boundary, spaces and dots trimmed, fallbackName
// when nothing is left, "-" after a part before the first dot that names a Windows
// device). No extension.
std::string SanitisedFileStem(const std::string& name, const std::string& fallbackName);

// folder / (SanitisedFileStem(name, fallbackName) + extension)
std::filesystem::path PresetPathForName(const std::filesystem::path& folder, const std::string& name,
                                        const std::string& extension, const std::string& fallbackName);

// The path a save of name writes to: the first of the base path and the paths
// with "-1" to "-999" that is free or holds a preset of exactly that name.
// Empty when folder is not absolute or all candidates hold something else; a
// write to it then fails.
std::filesystem::path ChooseSavePath(const PresetFormat& format, const std::filesystem::path& folder,
                                     const std::string& name);

// Removes the file at path (an absolute path, not a folder). False with
// "could not delete <file name>" when nothing was removed.
bool RemovePresetFile(const std::filesystem::path& path, std::string& error);

} // namespace orvessa::presets
