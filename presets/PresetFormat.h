#pragma once
// User preset files: three LF-ended lines, a header, the name and the state
// chunk in base64, replaced atomically through "<target>.partial".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvessa::presets {

// Describes one preset file format; functions take it instead of reading the
// instance so that tests can use their own.
struct PresetFormat
{
  const char* extension;   // dot included
  const char* headerLine;  // exact first line
  const char* folderName;  // product folder under the user data folder
  const char* productWord; // product word in the first reader error
};

inline constexpr PresetFormat kUserPresetFormat{".ulvpreset", "Ulvanto preset 1", "Ulvanto", "Ulvanto"};

// One preset as read from a file.
struct PresetEntry
{
  std::string name;           // UTF-8; the stem when the file holds none
  std::vector<uint8_t> state; // never empty after a successful read
  std::filesystem::path path;
};

// A preset is about 250 bytes; files larger than this are refused unread, and
// the writer refuses to produce one.
inline constexpr std::size_t kMaxPresetFileBytes = 64 * 1024;

// Standard base64 (RFC 4648 section 4) with padding, no line breaks.
std::string Base64Encode(const std::vector<uint8_t>& bytes);
// True when the whole text is valid base64; out is only meaningful then.
bool Base64Decode(const std::string& text, std::vector<uint8_t>& out);

// Parses a preset from the stream's start: fills entry.name and entry.state
// (entry.path is cleared). On failure writes error and returns false.
bool ParsePresetText(const PresetFormat& format, std::istream& in, PresetEntry& entry, std::string& error,
                     const std::string& fileName);

// Reads the file at path (a regular file of at most kMaxPresetFileBytes,
// opened without blocking; anything else reads as empty). On success also
// sets entry.path and falls back to the stem for an empty name.
bool ReadPresetFile(const PresetFormat& format, const std::filesystem::path& path, PresetEntry& entry,
                    std::string& error);

// Writes a preset of that name into folder (an absolute path; created when
// missing) at the path ChooseSavePath picks.
bool WritePresetFile(const PresetFormat& format, const std::filesystem::path& folder, const std::string& name,
                     const std::vector<uint8_t>& state, std::string& error);

// Writes bytes to target (an absolute path) through "<target>.partial": a
// leftover at that name is removed, the temporary file is created exclusively
// without following links, then renamed over the target.
bool WriteFileViaPartial(const std::filesystem::path& target, const std::string& bytes, std::string& error);

// UTF-8 text and paths. On Windows invalid sequences become U+FFFD instead of
// throwing; elsewhere the bytes pass unchanged.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

} // namespace orvessa::presets
