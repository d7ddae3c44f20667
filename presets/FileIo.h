#pragma once
// The few file operations the preset store needs beyond std::filesystem, one
// implementation per platform in FileIo.cpp.
#include <cstddef>
#include <filesystem>
#include <string>

namespace orvessa::presets::detail {

enum class ReadResult { kOk, kNotRegular, kTooLarge, kFailed };

// Reads a regular file (links followed) of at most maxBytes into out. Never
// opens anything but a regular file for longer than it takes to check, and
// never blocks on a FIFO or a device.
ReadResult ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out);

// Creates path exclusively (fails when anything, a link included, is there),
// writes bytes and closes it. On failure a file it created is removed.
bool CreateAndWriteExclusive(const std::filesystem::path& path, const std::string& bytes);

// Renames from over to, replacing an existing file.
bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace orvessa::presets::detail
