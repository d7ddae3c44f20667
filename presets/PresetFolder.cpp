/*
 * Maps preset names to files in one folder, and lists and deletes those files. Listing filters by
 * extension and then parses each file, so the name shown comes from the content, not the file
 * name. Saving goes the other way: the name becomes a stem, and because different names can share
 * a stem, ChooseSavePath opens occupied candidates to see whose they are.
 */
#include "presets/PresetFolder.h"

#include <algorithm>
#include <system_error>

#include "framework/platform/Platform.h"
#include "framework/platform/Utf8.h"

namespace orvessa::presets {

namespace fs = std::filesystem;

namespace {

// Takes unsigned char so that UTF-8 bytes from 0x80 up pass; as negative chars they would count as
// control characters.
bool IsForbidden(unsigned char c)
{
  switch (c)
  {
  case '/':
  case '\\':
  case ':':
  case '*':
  case '?':
  case '"':
  case '<':
  case '>':
  case '|':
    return true;
  default:
    return c < 0x20;
  }
}

// CON, PRN, AUX, NUL, COM0..COM9, LPT0..LPT9, given in upper case.
bool IsReservedDeviceName(const std::string& upper)
{
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
    return true;
  // The size test keeps longer names out: "COM1" matches, "COM10" does not.
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) && upper[3] >= '0' &&
         upper[3] <= '9';
}

bool IsFree(const fs::path& candidate)
{
  std::error_code ec;
  const fs::file_status st = fs::status(candidate, ec);
  return ec || !fs::exists(st);
}

} // namespace

fs::path PresetFolderIn(const std::string& appDataUtf8, const PresetFormat& format)
{
  if (appDataUtf8.empty())
    return {};
  const fs::path base = PathFromUtf8(appDataUtf8);
  if (!base.is_absolute())
    return {};
  return base / PathFromUtf8(format.folderName) / "Presets";
}

fs::path UserPresetFolder(const PresetFormat& format)
{
  return PresetFolderIn(iplug::platform::UserLocalAppDataFolder(), format);
}

std::vector<fs::path> ListFilesWithExtension(const fs::path& folder, const std::string& extension)
{
  std::vector<fs::path> files;
  if (folder.empty() || !folder.is_absolute())
    return files;
  std::error_code ec;
  if (!fs::is_directory(fs::status(folder, ec)) || ec)
    return files;
  fs::directory_iterator it(folder, ec);
  if (ec)
    return files;
  for (const fs::directory_iterator end; it != end;)
  {
    std::error_code entryEc;
    const fs::file_status st = it->status(entryEc);
    // The comparison is case-sensitive, and a file named just ".ulvpreset" has no extension, so
    // neither it nor "A.ULVPRESET" is listed. An entry whose status fails is skipped without
    // ending the listing.
    if (!entryEc && fs::is_regular_file(st) && PathToUtf8(it->path().filename().extension()) == extension)
      files.push_back(it->path());
    it.increment(ec);
    // Checked before the iterator is used again; otherwise a listing cut short by an error would
    // pass for a complete one.
    if (ec)
      throw fs::filesystem_error("could not list the preset folder", folder, ec);
  }
  return files;
}

std::vector<PresetEntry> ListPresets(const PresetFormat& format, const fs::path& folder)
{
  std::vector<PresetEntry> list;
  for (const fs::path& file : ListFilesWithExtension(folder, format.extension))
  {
    PresetEntry entry;
    std::string error;
    // Files that do not parse are left out and their error text is dropped.
    if (ReadPresetFile(format, file, entry, error))
      list.push_back(std::move(entry));
  }
  // Equal names are ordered by path, so a name always picks the same file.
  std::sort(list.begin(), list.end(), [](const PresetEntry& a, const PresetEntry& b) {
    // Byte order puts "Zed" before "alpha".
    if (const int c = a.name.compare(b.name); c != 0)
      return c < 0;
    return a.path.native() < b.path.native();
  });
  return list;
}

std::string SanitisedFileStem(const std::string& name, const std::string& fallbackName)
{
  std::string s = name;
  for (char& c : s)
    if (IsForbidden(static_cast<unsigned char>(c)))
      c = '-';

  // Cut before trimming, so a space or dot that the cut leaves at the end is trimmed too.
  if (s.size() > kMaxFileNameBytes)
    iplug::platform::CutUtf8(s, kMaxFileNameBytes);

  const std::size_t first = s.find_first_not_of(" .");
  if (first == std::string::npos)
    s = fallbackName;
  else
    s = s.substr(first, s.find_last_not_of(" .") - first + 1);

  // Windows opens the device for any name whose part before the first dot, trailing
  // spaces aside and in any case, names one ("nul.txt", "COM1 .x"): mark that part.
  const std::size_t dot = std::min(s.find('.'), s.size());
  // For "COM1 .x" dot is 5 and baseEnd 4, giving "COM1- .x". A zero dot, possible only with a
  // fallback that is empty or starts with a dot, must not reach dot - 1, which would wrap around.
  const std::size_t baseEnd = dot == 0 ? 0 : s.find_last_not_of(' ', dot - 1) + 1;
  std::string upper = s.substr(0, baseEnd);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  // Inserted after the cut, so a stem can be one byte longer than kMaxFileNameBytes.
  if (IsReservedDeviceName(upper))
    s.insert(baseEnd, 1, '-');
  return s;
}

fs::path PresetPathForName(const fs::path& folder, const std::string& name, const std::string& extension,
                           const std::string& fallbackName)
{
  // The extension is added last, so neither the cut nor the trimming can touch it.
  return folder / PathFromUtf8(SanitisedFileStem(name, fallbackName) + extension);
}

fs::path ChooseSavePath(const PresetFormat& format, const fs::path& folder, const std::string& name)
{
  if (folder.empty() || !folder.is_absolute())
    return {};
  const std::string stem = SanitisedFileStem(name, kDefaultPresetName);
  for (int n = 0; n <= kMaxNameSuffix; ++n)
  {
    const fs::path candidate = n == 0 ? folder / PathFromUtf8(stem + format.extension)
                                      : folder / PathFromUtf8(stem + "-" + std::to_string(n) + format.extension);
    if (IsFree(candidate))
      return candidate;
    PresetEntry entry;
    std::string error;
    // The stored name settles ownership: "a/b" and "a:b" both give the stem "a-b", so with "a/b"
    // saved first, "a:b" moves on to "a-b-1".
    if (ReadPresetFile(format, candidate, entry, error) && entry.name == name)
      return candidate;
  }
  // Every candidate holds something else: refuse rather than replace it.
  return {};
}

bool RemovePresetFile(const fs::path& path, std::string& error)
{
  std::error_code ec;
  bool removed = false;
  // symlink_status looks at the link itself, so a link to a folder can be deleted, while a real
  // folder is refused, as fs::remove would delete an empty one. A missing file makes remove return
  // false without an error, which also counts as failure.
  if (path.is_absolute() && !fs::is_directory(fs::symlink_status(path, ec)))
    removed = fs::remove(path, ec) && !ec;
  if (!removed)
    error = "could not delete " + PathToUtf8(path.filename());
  return removed;
}

} // namespace orvessa::presets
