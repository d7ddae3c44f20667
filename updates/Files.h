#pragma once
// Small-file helpers shared by the maker's plug-ins: bounded whole-file reads,
// atomic replacement, and the maker's per-user data folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace orvessa::files {

// The largest file ReadWholeFile returns unless the caller allows more.
constexpr std::size_t kMaxReadBytes = 65536;

// The bytes of a regular file (links followed) of at most max_bytes, or nothing
// (missing, not a regular file, unreadable, larger). Reads at most max_bytes + 1
// bytes and never opens a FIFO or a device. An empty file gives an empty string.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t max_bytes = kMaxReadBytes);

// Replaces target with text through a new temporary file beside it (the target's
// name followed by ".tmp-" and a random number), created exclusively and without
// following links, then renamed over the target. Creates missing parent folders.
// True when the target now holds exactly text; on false the target is unchanged
// and the temporary file is gone.
bool WriteFileAtomically(const std::filesystem::path& target, const std::string& text);

// base / "Orvessa" / "Licences" for the UTF-8 folder base (trailing separators
// of base do not matter). An empty or relative base gives an empty path. Looks
// neither at the disk nor at the environment.
std::filesystem::path MakerDataFolder(const std::string& base);

} // namespace orvessa::files
