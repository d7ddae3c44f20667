#include "updates/Files.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>

#include "framework/platform/FileIo.h"

namespace orvessa::files {
namespace {

constexpr int kTempNameAttempts = 8;

uint32_t RandomValue()
{
  try
  {
    std::random_device rd;
    return static_cast<uint32_t>(rd());
  }
  catch (...)
  {
    // No entropy source: the exclusive create still keeps writers apart.
    static std::mt19937 fallback(static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
    return static_cast<uint32_t>(fallback());
  }
}

std::filesystem::path TempPathFor(const std::filesystem::path& target)
{
  std::filesystem::path name = target.filename();
  name += ".tmp-" + std::to_string(RandomValue());
  return target.parent_path() / name;
}

std::optional<std::string> ReadRegular(const std::filesystem::path& path, std::size_t maxBytes)
{
  std::string out;
  if (iplug::platform::ReadRegularFile(path, maxBytes, out) != iplug::platform::ReadResult::kOk)
    return std::nullopt;
  return out;
}

// 1: written, 0: failed, -1: the name is taken.
int CreateAndWrite(const std::filesystem::path& path, const std::string& bytes)
{
  switch (iplug::platform::CreateAndWriteExclusive(path, bytes))
  {
  case iplug::platform::CreateResult::kWritten:
    return 1;
  case iplug::platform::CreateResult::kExists:
    return -1;
  default:
    return 0;
  }
}

bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to)
{
  return iplug::platform::ReplaceByRename(from, to);
}

void RemoveFile(const std::filesystem::path& path) { iplug::platform::RemoveFile(path); }

} // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t max_bytes)
{
  try
  {
    if (path.empty())
      return std::nullopt;
    return ReadRegular(path, max_bytes);
  }
  catch (...)
  {
    return std::nullopt;
  }
}

bool WriteFileAtomically(const std::filesystem::path& target, const std::string& text)
{
  try
  {
    if (target.empty() || !target.has_filename())
      return false;
    std::error_code ec;
    if (target.has_parent_path())
      std::filesystem::create_directories(target.parent_path(), ec);
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt)
    {
      const std::filesystem::path temp = TempPathFor(target);
      const int created = CreateAndWrite(temp, text);
      if (created < 0)
        continue;
      if (created == 0)
        return false;
      if (ReplaceWith(temp, target))
        return true;
      RemoveFile(temp);
      return false;
    }
    return false;
  }
  catch (...)
  {
    return false;
  }
}

std::filesystem::path MakerDataFolder(const std::string& base)
{
  try
  {
    if (base.empty())
      return {};
    std::filesystem::path p(std::u8string(base.begin(), base.end()));
    if (!p.is_absolute())
      return {};
    // Strip trailing separators, keeping the root.
    while (p.has_relative_path() && !p.has_filename())
      p = p.parent_path();
    return p / "Orvessa" / "Licences";
  }
  catch (...)
  {
    return {};
  }
}

} // namespace orvessa::files
