/*
 * Converts between preset files and PresetEntry values. Reading takes the bytes in one bounded
 * step, then ParsePresetText works on a memory stream, so it can also be used without a file.
 * Writing builds the whole text first and asks ChooseSavePath for a target, which reads existing
 * candidates back through ReadPresetFile. Only then does WriteFileViaPartial touch the disk.
 */
#include <istream>
#include <sstream>
#include <system_error>

#include "framework/platform/Utf8.h"
#include "framework/platform/FileIo.h"
#include "presets/PresetFolder.h"
#include "presets/PresetFormat.h"

namespace orvessa::presets {

std::filesystem::path PathFromUtf8(const std::string& utf8)
{
#ifdef _WIN32
  // wchar_t holds 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
  const std::u16string w = iplug::platform::Utf8ToUtf16(utf8);
  return std::filesystem::path(std::wstring(w.begin(), w.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

std::string PathToUtf8(const std::filesystem::path& path)
{
#ifdef _WIN32
  const std::wstring& w = path.native();
  return iplug::platform::Utf16ToUtf8(std::u16string(w.begin(), w.end()));
#else
  return path.native();
#endif
}

bool ParsePresetText(const PresetFormat& format, std::istream& in, PresetEntry& entry, std::string& error,
                     const std::string& fileName)
{
  std::string line;
  if (!std::getline(in, line))
  {
    error = std::string("not an ") + format.productWord + " preset: " + fileName;
    return false;
  }
  // getline strips only the LF; without this a file saved with CRLF would fail the exact header
  // comparison.
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  if (line != format.headerLine)
  {
    error = std::string("not an ") + format.productWord + " preset: " + fileName;
    return false;
  }
  // Cleared only once the header matches: a wrong header leaves the caller's entry as it was,
  // while a bad state leaves it partly filled.
  entry = PresetEntry{};
  bool readable = false;
  while (std::getline(in, line))
  {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::size_t eq = line.find('=');
    if (line.empty() || eq == std::string::npos)
      continue;
    // The split is at the first '=', so "name=a=b" yields "a=b" and base64 padding stays in the
    // value. The view points into line and ends with the next getline.
    const std::string_view key(line.data(), eq);
    if (key == "name")
    {
      entry.name = line.substr(eq + 1);
    }
    else if (key == "state")
    {
      // The last state line decides: an undecodable one after a good one makes the preset
      // unreadable again.
      readable = Base64Decode(line.substr(eq + 1), entry.state) && !entry.state.empty();
    }
  }
  if (!readable)
  {
    error = "the preset has no readable state: " + fileName;
    return false;
  }
  return true;
}

bool ReadPresetFile(const PresetFormat& format, const std::filesystem::path& path, PresetEntry& entry,
                    std::string& error)
{
  std::string text;
  // Anything that is not a small regular file reads as an empty stream.
  if (iplug::platform::ReadRegularFile(path, kMaxPresetFileBytes, text) != iplug::platform::ReadResult::kOk)
    text.clear();
  std::istringstream in(std::move(text));
  if (!ParsePresetText(format, in, entry, error, PathToUtf8(path.filename())))
    return false;
  if (entry.name.empty())
    entry.name = PathToUtf8(path.stem());
  entry.path = path;
  return true;
}

bool WritePresetFile(const PresetFormat& format, const std::filesystem::path& folder, const std::string& name,
                     const std::vector<uint8_t>& state, std::string& error)
{
  std::string nameText = name;
  // A line break would end the name line early and let the rest parse as a line of its own;
  // "a\nstate=x" is stored as "a state=x".
  for (char& c : nameText)
    if (c == '\n' || c == '\r')
      c = ' ';
  std::string text = format.headerLine;
  text += '\n';
  text += "name=";
  text += nameText;
  text += '\n';
  text += "state=";
  text += Base64Encode(state);
  text += '\n';

  const std::filesystem::path target = ChooseSavePath(format, folder, name);
  if (target.empty() || text.size() > kMaxPresetFileBytes)
  {
    // No folder, no free file name, or a file the reader would refuse.
    const std::filesystem::path shown =
      target.empty() ? PresetPathForName(folder, name, format.extension, kDefaultPresetName) : target;
    error = "could not write " + PathToUtf8(shown);
    return false;
  }
  return WriteFileViaPartial(target, text, error);
}

bool WriteFileViaPartial(const std::filesystem::path& target, const std::string& bytes, std::string& error)
{
  // A path ending in a separator has no file name, and the suffix below would then name a file
  // inside that folder.
  if (target.empty() || !target.is_absolute() || !target.has_filename())
  {
    error = "could not write " + PathToUtf8(target);
    return false;
  }
  std::filesystem::path partial = target;
  // += adds no separator: "Warm.ulvpreset" becomes "Warm.ulvpreset.partial" in the same folder.
  // Its extension is then ".partial", so a leftover is not listed as a preset.
  partial += ".partial";
  const bool written = iplug::platform::ReplaceFileAtomically(target, bytes, [&partial] {
    // A leftover (or a planted link) goes first; the exclusive create then
    // fails rather than follow anything put there since.
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    return partial;
  });
  if (!written)
    error = "could not write " + PathToUtf8(target);
  return written;
}

} // namespace orvessa::presets
