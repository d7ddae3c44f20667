#pragma once
// The few file operations beyond std::filesystem that the preset store and the
// update state need, one implementation per platform.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace iplug::platform {

enum class ReadResult
{
  kOk,
  kNotRegular,
  kTooLarge,
  kFailed
};

// Reads a regular file (links followed) of at most maxBytes into out. Never opens
// anything but a regular file for longer than it takes to check, and never blocks
// on a FIFO or a device. out is empty unless the result is kOk.
ReadResult ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out);

enum class CreateResult
{
  kWritten,
  kExists,
  kFailed
};

// Creates path exclusively (fails when anything, a link included, is there) without
// following links, writes bytes and closes it. On failure a file it created is removed.
CreateResult CreateAndWriteExclusive(const std::filesystem::path& path, const std::string& bytes);

// Renames from over to, replacing an existing file.
bool ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file; errors are ignored.
void RemoveFile(const std::filesystem::path& path);

// Replaces target with bytes through a temporary file beside it, the one way both
// the preset store and the update state write: missing parent folders are created;
// the temporary file, named by tempPath (asked again while the name it gives is
// taken, `attempts` times in all), is created exclusively without following links,
// written and closed, then renamed over the target, and removed if that fails.
// True when the target now holds exactly bytes; on false the target is unchanged.
bool ReplaceFileAtomically(const std::filesystem::path& target, const std::string& bytes,
                           const std::function<std::filesystem::path()>& tempPath, int attempts = 1);

} // namespace iplug::platform
