#include <istream>
#include <sstream>
#include <system_error>

#include "framework/platform/FileIo.h"
#include "presets/PresetFolder.h"
#include "presets/PresetFormat.h"

namespace orvessa::presets {

namespace detail {

std::u16string Utf8ToUtf16(const std::string& utf8)
{
  std::u16string out;
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n)
  {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80)
    {
      cp = c;
    }
    else
    {
      std::size_t need = 0;
      char32_t min = 0;
      if (c >= 0xC2 && c <= 0xDF)
      {
        need = 1;
        cp = c & 0x1F;
        min = 0x80;
      }
      else if (c >= 0xE0 && c <= 0xEF)
      {
        need = 2;
        cp = c & 0x0F;
        min = 0x800;
      }
      else if (c >= 0xF0 && c <= 0xF4)
      {
        need = 3;
        cp = c & 0x07;
        min = 0x10000;
      }
      bool ok = need > 0 && i + need < n;
      for (std::size_t k = 1; ok && k <= need; ++k)
      {
        const unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
        if ((cc & 0xC0) != 0x80)
          ok = false;
        else
          cp = (cp << 6) | (cc & 0x3F);
      }
      if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
        ok = false;
      if (ok)
        len = need + 1;
      else
        cp = 0xFFFD;
    }
    if (cp >= 0x10000)
    {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    else
    {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16)
{
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i)
  {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
    {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    else if (cp >= 0xD800 && cp <= 0xDFFF)
    {
      cp = 0xFFFD;
    }
    if (cp < 0x80)
    {
      out += static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

} // namespace detail

std::filesystem::path PathFromUtf8(const std::string& utf8)
{
#ifdef _WIN32
  const std::u16string w = detail::Utf8ToUtf16(utf8);
  return std::filesystem::path(std::wstring(w.begin(), w.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

std::string PathToUtf8(const std::filesystem::path& path)
{
#ifdef _WIN32
  const std::wstring& w = path.native();
  return detail::Utf16ToUtf8(std::u16string(w.begin(), w.end()));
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
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  if (line != format.headerLine)
  {
    error = std::string("not an ") + format.productWord + " preset: " + fileName;
    return false;
  }
  entry = PresetEntry{};
  bool readable = false;
  while (std::getline(in, line))
  {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::size_t eq = line.find('=');
    if (line.empty() || eq == std::string::npos)
      continue;
    const std::string_view key(line.data(), eq);
    if (key == "name")
    {
      entry.name = line.substr(eq + 1);
    }
    else if (key == "state")
    {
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
  if (target.empty() || !target.is_absolute() || !target.has_filename())
  {
    error = "could not write " + PathToUtf8(target);
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);

  std::filesystem::path partial = target;
  partial += ".partial";
  // A leftover (or a planted link) goes first; the exclusive create then
  // fails rather than follow anything put there since.
  std::filesystem::remove(partial, ec);
  if (iplug::platform::CreateAndWriteExclusive(partial, bytes) != iplug::platform::CreateResult::kWritten)
  {
    error = "could not write " + PathToUtf8(target);
    return false;
  }
  if (!iplug::platform::ReplaceByRename(partial, target))
  {
    std::filesystem::remove(partial, ec);
    error = "could not write " + PathToUtf8(target);
    return false;
  }
  return true;
}

} // namespace orvessa::presets
